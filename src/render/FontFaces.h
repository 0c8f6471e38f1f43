#pragma once
#include <string>
#include <string_view>

#include "toolkit/LayoutDocument.h"

typedef struct _PangoFontDescription PangoFontDescription;

namespace render {

// The family list pango is given for a face named by a layout: the Debian
// font that stands in for it, then DejaVu; fontconfig adds whatever covers
// the remaining scripts (Devanagari, Thai, Arabic).
std::string FamilyList(std::string_view face);

// A new description of the font (caller frees): sizes are absolute pixels,
// so the screen's DPI does not change the layout.
PangoFontDescription* NewFontDescription(const toolkit::FontSpec& font);

}  // namespace render

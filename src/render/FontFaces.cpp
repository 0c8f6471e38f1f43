/*
 * Turns a layout's font into a pango description. NewFontDescription gets its family from
 * FamilyList, which looks the face up in a small table regardless of case and appends fallbacks.
 */
#include "render/FontFaces.h"

#include <algorithm>
#include <cctype>
#include <pango/pango.h>

namespace render {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

std::string FamilyList(std::string_view face) {
    static const struct {
        const char* face;
        const char* family;
    } kFaces[] = {
        {"tahoma", "Noto Sans"},           {"microsoft yahei", "Noto Sans CJK SC"}, {"times new roman", "Noto Serif"},
        {"meiryo ui", "Noto Sans CJK JP"}, {"batang", "Noto Serif CJK KR"},
    };
    std::string key = Lower(face);
    for (const auto& row : kFaces) {
        // "Tahoma" gives "Noto Sans,DejaVu Sans"; a face outside the table keeps its own name in
        // front of both fallbacks.
        if (key == row.face) return std::string(row.family) + ",DejaVu Sans";
    }
    return face.empty() ? std::string("Noto Sans,DejaVu Sans") : std::string(face) + ",Noto Sans,DejaVu Sans";
}

PangoFontDescription* NewFontDescription(const toolkit::FontSpec& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, FamilyList(font.face).c_str());
    // Pango counts in 1/1024 units, so size 13 becomes 13312. A size of zero or less is drawn as 1
    // pixel.
    pango_font_description_set_absolute_size(d, std::max(1, font.size) * PANGO_SCALE);
    pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

}  // namespace render

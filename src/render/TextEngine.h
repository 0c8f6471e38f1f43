#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/Canvas.h"
#include "toolkit/LayoutDocument.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _cairo cairo_t;

namespace render {

// What a text needs from its window besides its own format.
struct TextContext {
    const toolkit::LayoutDocument* fonts = nullptr;  // the window's font table; null = built-in default
    toolkit::Color linkColor = 0, linkHoverColor = 0;
    int hoveredLink = -1;
    // High contrast: every colour of the text is made readable against
    // this background; 0 = as given.
    toolkit::Color contrastWith = 0;
};

// A pango layout of one text with the byte ranges of its links.
class TextLayout {
public:
    TextLayout(PangoLayout* layout, std::vector<std::pair<int, int>> links);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    PangoLayout* Get() const { return layout_; }
    toolkit::Size PixelSize() const;
    // The top-left corner at which the text sits inside box.
    toolkit::Point Origin(const toolkit::Rect& box, toolkit::VAlign valign) const;
    // The link at p (window pixels) when the layout is drawn in box, or -1.
    int LinkAt(const toolkit::Rect& box, toolkit::VAlign valign, toolkit::Point p) const;
    // The link's logical extents when drawn in box, one per line.
    std::vector<toolkit::Rect> LinkBoxes(const toolkit::Rect& box, toolkit::VAlign valign, int link) const;
    int UnknownGlyphs() const;

private:
    PangoLayout* layout_;
    std::vector<std::pair<int, int>> links_;  // [begin, end) bytes, by link index
};

// Sets texts with pango: markup runs become attributes, fonts come from the
// window's table through the face map. Metrics are not hinted, so a layout
// has the same size at every scale. Window thread only.
class TextEngine {
public:
    TextEngine();
    ~TextEngine();
    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;

    // width 0 = unbounded, one line per break.
    std::unique_ptr<TextLayout> Build(const std::string& text, const toolkit::TextFormat& format,
                                      const TextContext& context, int width) const;
    // Draws in box with the format's alignment, clipped by the caller.
    void Draw(cairo_t* cr, const toolkit::Rect& box, const std::string& text, const toolkit::TextFormat& format,
              const TextContext& context) const;

private:
    PangoContext* context_;
};

}  // namespace render

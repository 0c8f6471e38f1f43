/*
 * Turns text, plain or with markup, into pango layouts, draws them and answers where their links
 * are. TextEngine::Build strips the markup into one string and records fonts, colours and links as
 * byte ranges of it; AddRun and AddColor write these ranges as attributes. The resulting
 * TextLayout owns the pango layout and the link ranges. Painting and link lookup both place it
 * with Origin, so they agree on where the text is.
 */
#include "render/TextEngine.h"

#include <algorithm>
#include <pango/pangocairo.h>

#include "render/FontFaces.h"
#include "toolkit/Contrast.h"
#include "toolkit/Markup.h"

namespace render {
namespace {

using toolkit::Color;

void AddColor(PangoAttrList* attrs, Color color, guint begin, guint end) {
    // Pango channels have 16 bits. Multiplying by 257 repeats the byte, so 0xFF becomes 0xFFFF and
    // 0x80 becomes 0x8080.
    auto channel = [&](int shift) { return static_cast<guint16>(((color >> shift) & 0xFF) * 257); };
    PangoAttribute* fg = pango_attr_foreground_new(channel(16), channel(8), channel(0));
    fg->start_index = begin;
    fg->end_index = end;
    // The list takes ownership of the attribute, so it is not freed here.
    pango_attr_list_insert(attrs, fg);
    if ((color >> 24) != 0xFF) {
        PangoAttribute* alpha = pango_attr_foreground_alpha_new(channel(24));
        alpha->start_index = begin;
        alpha->end_index = end;
        pango_attr_list_insert(attrs, alpha);
    }
}

// An unknown id, or a context without fonts, gives a default font of size 13, so text can still be
// laid out.
toolkit::FontSpec FontOf(const TextContext& context, int id) {
    const toolkit::FontSpec* font = context.fonts != nullptr ? context.fonts->FindFont(id) : nullptr;
    if (font != nullptr) return *font;
    toolkit::FontSpec fallback;
    fallback.size = 13;
    return fallback;
}

// Adds the attributes of one run, whose begin and end are byte offsets into the UTF-8 text. The
// style can add bold, italic or underline to the font but cannot take them away.
void AddRun(PangoAttrList* attrs, const toolkit::FontSpec& font, const toolkit::TextStyle& style,
            const TextContext& context, guint begin, guint end) {
    toolkit::FontSpec styled = font;
    styled.bold = styled.bold || style.bold;
    styled.italic = styled.italic || style.italic;
    PangoFontDescription* desc = NewFontDescription(styled);
    PangoAttribute* a = pango_attr_font_desc_new(desc);
    // The attribute made its own copy of the description.
    pango_font_description_free(desc);
    a->start_index = begin;
    a->end_index = end;
    pango_attr_list_insert(attrs, a);
    if (style.underline || font.underline) {
        PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        u->start_index = begin;
        u->end_index = end;
        pango_attr_list_insert(attrs, u);
    }
    Color color = style.color.value_or(0);
    if (style.link >= 0) {
        // The hover colour beats even a colour set in the markup; the normal link colour only
        // fills in where the markup set none.
        if (style.link == context.hoveredLink && context.linkHoverColor != 0) color = context.linkHoverColor;
        else if (color == 0) color = context.linkColor;
    }
    if (color != 0 && context.contrastWith != 0) {
        // A translucent colour is first blended with what is behind it, so the contrast is judged
        // on the colour that is seen.
        color = toolkit::WithContrast(toolkit::Over(color, context.contrastWith), context.contrastWith,
                                      toolkit::kAimedContrast);
    }
    // A colour of 0 adds no attribute, and the run then takes the source colour that Draw sets.
    if (color != 0) AddColor(attrs, color, begin, end);
}

}  // namespace

// Takes over the caller's reference to the layout; the destructor releases it.
TextLayout::TextLayout(PangoLayout* layout, std::vector<std::pair<int, int>> links)
    : layout_(layout), links_(std::move(links)) {}
TextLayout::~TextLayout() { g_object_unref(layout_); }

toolkit::Size TextLayout::PixelSize() const {
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout_, &w, &h);
    return {w, h};
}

// Only the vertical place is worked out here, as pango aligns lines within the layout's width.
// Text taller than the box sticks out: 30 pixels centred in 20 start 5 above the top.
toolkit::Point TextLayout::Origin(const toolkit::Rect& box, toolkit::VAlign valign) const {
    int h = PixelSize().cy;
    int y = box.top;
    if (valign == toolkit::VAlign::Center) y += (box.Height() - h) / 2;
    else if (valign == toolkit::VAlign::Bottom) y = box.bottom - h;
    return {box.left, y};
}

int TextLayout::LinkAt(const toolkit::Rect& box, toolkit::VAlign valign, toolkit::Point p) const {
    toolkit::Point origin = Origin(box, valign);
    int index = 0, trailing = 0;
    // Pango wants the point relative to the layout and in its own units. It reports false for a
    // point outside the text, so the empty space beside a link is not a hit.
    if (!pango_layout_xy_to_index(layout_, (p.x - origin.x) * PANGO_SCALE, (p.y - origin.y) * PANGO_SCALE, &index,
                                  &trailing)) {
        return -1;
    }
    for (size_t i = 0; i < links_.size(); ++i) {
        // The ranges are half-open, so the byte just after a link no longer belongs to it.
        if (index >= links_[i].first && index < links_[i].second) return static_cast<int>(i);
    }
    return -1;
}

// Gives the boxes in the coordinates of box, at least one for each line the link shows on. Mixed
// writing directions can split a line's share into several. A link number out of range gives none.
std::vector<toolkit::Rect> TextLayout::LinkBoxes(const toolkit::Rect& box, toolkit::VAlign valign, int link) const {
    std::vector<toolkit::Rect> boxes;
    if (link < 0 || static_cast<size_t>(link) >= links_.size()) return boxes;
    const auto [begin, end] = links_[static_cast<size_t>(link)];
    const toolkit::Point origin = Origin(box, valign);
    PangoLayoutIter* it = pango_layout_get_iter(layout_);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
        // Cuts the link's byte range to this line.
        const int from = std::max(begin, line->start_index), to = std::min(end, line->start_index + line->length);
        // In a do-while loop, continue still evaluates the condition, so the iterator moves on to
        // the next line.
        if (from >= to) continue;
        int* ranges = nullptr;
        int count = 0;
        pango_layout_line_get_x_ranges(line, from, to, &ranges, &count);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        for (int i = 0; i < count; ++i) {
            // Rounding outward keeps the box from cutting into glyphs: an edge at 1536 units, or
            // 1.5 pixels, becomes 1 on the left and 2 on the right.
            const int left = PANGO_PIXELS_FLOOR(ranges[2 * i]), right = PANGO_PIXELS_CEIL(ranges[2 * i + 1]);
            boxes.push_back({origin.x + left, origin.y + PANGO_PIXELS_FLOOR(logical.y), origin.x + right,
                             origin.y + PANGO_PIXELS_CEIL(logical.y + logical.height)});
        }
        // Pango allocates the ranges anew for each line.
        g_free(ranges);
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    return boxes;
}

int TextLayout::UnknownGlyphs() const { return pango_layout_get_unknown_glyphs_count(layout_); }

TextEngine::TextEngine() {
    // The default font map belongs to pango and is not released; the context made from it is ours.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    context_ = pango_font_map_create_context(map);
    pango_cairo_context_set_resolution(context_, 96);
    cairo_font_options_t* options = cairo_font_options_create();
    // Glyph advances are not rounded to whole pixels, so text keeps its proportions when it is
    // drawn at another scale.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    // Grey smoothing keeps coloured subpixel edges out of the picture.
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
}

TextEngine::~TextEngine() { g_object_unref(context_); }

// Makes the layout for a width in pixels; zero or less means no limit, and lines then break only
// at line breaks in the text. Attributes refer to byte positions in plain, so each run's begin and
// end are taken around the moment its text is appended.
std::unique_ptr<TextLayout> TextEngine::Build(const std::string& text, const toolkit::TextFormat& format,
                                              const TextContext& context, int width) const {
    PangoLayout* layout = pango_layout_new(context_);
    PangoAttrList* attrs = pango_attr_list_new();
    const toolkit::FontSpec base = FontOf(context, format.font);
    std::string plain;
    std::vector<std::pair<int, int>> links;
    if (format.markup) {
        for (const toolkit::MarkupRun& run : toolkit::ParseMarkup(text)) {
            if (run.kind == toolkit::RunKind::Text) {
                guint begin = static_cast<guint>(plain.size());
                plain += run.text;
                guint end = static_cast<guint>(plain.size());
                toolkit::FontSpec font = run.style.font >= 0 ? FontOf(context, run.style.font) : base;
                AddRun(attrs, font, run.style, context, begin, end);
                if (run.style.link >= 0) {
                    // A link may consist of several runs. The first sets the beginning and each
                    // later one moves the end, so runs at bytes 5 to 9 and 9 to 14 give the range
                    // 5 to 14. This relies on link numbers first appearing in ascending order.
                    if (links.size() <= static_cast<size_t>(run.style.link)) {
                        links.resize(static_cast<size_t>(run.style.link) + 1, {0, 0});
                        links[static_cast<size_t>(run.style.link)].first = static_cast<int>(begin);
                    }
                    links[static_cast<size_t>(run.style.link)].second = static_cast<int>(end);
                }
            } else if (run.kind == toolkit::RunKind::ParagraphStart) {
                // A paragraph begins on a new line but adds no empty one: nothing is added at the
                // start of the text or right after a break.
                if (!plain.empty() && plain.back() != '\n') plain += '\n';
            } else {
                plain += '\n';
            }
        }
    } else {
        plain = text;
        AddRun(attrs, base, toolkit::TextStyle{}, context, 0, static_cast<guint>(plain.size()));
    }
    // A break at the very end would add an empty line below the text.
    while (!plain.empty() && plain.back() == '\n') plain.pop_back();
    pango_layout_set_text(layout, plain.c_str(), static_cast<int>(plain.size()));
    pango_layout_set_attributes(layout, attrs);
    // The layout holds its own reference to the list.
    pango_attr_list_unref(attrs);
    PangoFontDescription* desc = NewFontDescription(base);
    // The base font also applies where no run does, such as in an empty text, which still gets a
    // line height.
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    if (width > 0) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        // Wrapping prefers word boundaries and splits a word only when it is wider than a whole
        // line. Without word break, a line that is too long ends in an ellipsis.
        if (format.wordBreak) pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        else pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    // Pango reads the alignment of a right-to-left paragraph mirrored; the
    // layouts are not mirrored for Arabic, so undo that: the text runs right
    // to left but sits where the layout puts it.
    PangoLayoutLine* first = pango_layout_get_line_readonly(layout, 0);
    bool rtl = first != nullptr && first->resolved_dir == PANGO_DIRECTION_RTL;
    toolkit::HAlign align = format.align;
    if (rtl && align != toolkit::HAlign::Center) {
        // Arabic text with Left is given to pango as right, which it mirrors back to the left
        // edge. Centre has no side to swap.
        align = align == toolkit::HAlign::Left ? toolkit::HAlign::Right : toolkit::HAlign::Left;
    }
    pango_layout_set_alignment(layout, align == toolkit::HAlign::Center  ? PANGO_ALIGN_CENTER
                                       : align == toolkit::HAlign::Right ? PANGO_ALIGN_RIGHT
                                                                         : PANGO_ALIGN_LEFT);
    return std::make_unique<TextLayout>(layout, std::move(links));
}

// Draws text at the box's width, placed vertically by the format. The box is not a clip, so text
// that is too tall runs over its edges.
void TextEngine::Draw(cairo_t* cr, const toolkit::Rect& box, const std::string& text, const toolkit::TextFormat& format,
                      const TextContext& context) const {
    if (text.empty() || box.Width() <= 0) return;
    std::unique_ptr<TextLayout> layout = Build(text, format, context, box.Width());
    toolkit::Point origin = layout->Origin(box, format.valign);
    Color c = format.color != 0 ? format.color : 0xFF000000;
    if (context.contrastWith != 0) {
        // The same adjustment as in AddRun, for the text that has no colour of its own.
        c = toolkit::WithContrast(toolkit::Over(c, context.contrastWith), context.contrastWith,
                                  toolkit::kAimedContrast);
    }
    cairo_save(cr);
    // This colour shows wherever the layout has no foreground attribute.
    cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                          ((c >> 24) & 0xFF) / 255.0);
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_show_layout(cr, layout->Get());
    cairo_restore(cr);
}

}  // namespace render

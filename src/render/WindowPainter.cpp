/*
 * Paints a laid-out window's control tree onto a cairo context. Paint either draws straight on the
 * given context or, for high contrast, on a private image that it then copies over; both ways run
 * PaintTree. That walks the tree through PaintControl, which derives the hot, pushed and focused
 * state from the window and passes its own visible rectangle down as the clip, so clips only
 * shrink on the way to the leaves. The focus ring follows once the walk has popped its clips, and
 * TextExtent lays the text out again to find the box the ring must enclose.
 */
#include "render/WindowPainter.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "toolkit/Button.h"
#include "toolkit/Combo.h"
#include "toolkit/Container.h"
#include "toolkit/Progress.h"
#include "toolkit/TextMeasurer.h"

namespace render {
namespace {

using toolkit::Color;
using toolkit::Control;
using toolkit::Rect;

// Returns one of its arguments by reference, so pass only strings that outlive the result, such as
// members of a control's style; a temporary would dangle.
const std::string& Pick(const std::string& preferred, const std::string& fallback) {
    return preferred.empty() ? fallback : preferred;
}

// The image of the control's state; buttons, edits and lists have them.
const std::string& StateImage(const Control& c, ControlState state) {
    const toolkit::ControlStyle& s = c.Style();
    if (!c.IsEnabledInTree()) return Pick(s.disabledImage, s.normalImage);
    // Pushed is tested before hot because PaintControl sets it only together with hot; the other
    // way round the pushed image would never be picked.
    if (state.pushed) return Pick(s.pushedImage, Pick(s.hotImage, s.normalImage));
    if (state.hot) return Pick(s.hotImage, s.normalImage);
    if (state.focused) return Pick(s.focusedImage, s.normalImage);
    return s.normalImage;
}

// A colour of 0 means unset and falls through to the next case: a disabled button without
// disabledBkColor may still take its pushed or hot colour, and bkColor after that. A selected
// option's own colour wins over all of them, even while it is disabled.
Color BkColorFor(const Control& c, ControlState state) {
    const toolkit::ControlStyle& s = c.Style();
    if (auto* option = dynamic_cast<const toolkit::Option*>(&c);
        option && option->IsSelected() && option->SelectedBkColor() != 0) {
        return option->SelectedBkColor();
    }
    if (c.HasInterface("Button")) {
        if (!c.IsEnabledInTree() && s.disabledBkColor != 0) return s.disabledBkColor;
        if (state.pushed && s.pushedBkColor != 0) return s.pushedBkColor;
        if (state.hot && s.hotBkColor != 0) return s.hotBkColor;
    }
    return s.bkColor;
}

void PaintProgress(toolkit::Canvas& canvas, const toolkit::Progress& bar) {
    const Rect& r = bar.Rectangle();
    int range = bar.Max() - bar.Min();
    // Guards the division below; a bar whose Max does not exceed its Min shows no fill.
    if (range <= 0) return;
    // With Min 0, Max 200 and Value 50 the part is 0.25, and a bar 101 pixels wide is filled for
    // 25, since the cast cuts 25.25. A vertical bar grows up from its bottom edge.
    double part = static_cast<double>(bar.Value() - bar.Min()) / range;
    Rect filled = r;
    if (bar.IsHorizontal()) filled.right = r.left + static_cast<int>(r.Width() * part);
    else filled.top = r.bottom - static_cast<int>(r.Height() * part);
    if (filled.Empty()) return;
    if (bar.ForeColor() != 0) canvas.FillRect(filled, bar.ForeColor());
    if (!bar.Style().foreImage.empty()) {
        // The image is drawn for the whole bar and clipped to the filled part, so progress
        // uncovers it instead of stretching it.
        canvas.PushClip(filled);
        canvas.DrawImage(r, bar.Style().foreImage);
        canvas.PopClip();
    }
}

}  // namespace

void WindowPainter::Paint(cairo_t* cr, toolkit::WindowBase& window) {
    Control* root = window.Root();
    if (root == nullptr || !root->IsVisible()) return;
    if (!highContrast_) {
        PaintTree(cr, nullptr, window);
        return;
    }
    // Drawn on an image of our own at the context's density, so that what
    // lies beneath each colour can be read back.
    const double scale = std::max(1.0, DevicePixelsPerPixel(cr));
    const toolkit::WindowState state = window.State();
    // Rounded up so that a fractional size keeps its last column: 801 pixels at scale 1.25 make
    // 1001.25, hence 1002. The lower bound of 1 covers a window without a size.
    cairo_surface_t* image =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, static_cast<int>(std::ceil(state.width * scale))),
                                   std::max(1, static_cast<int>(std::ceil(state.height * scale))));
    cairo_t* own = cairo_create(image);
    cairo_scale(own, scale, scale);
    PaintTree(own, image, window);
    cairo_destroy(own);
    cairo_save(cr);
    // The image already holds scaled pixels, so the context is shrunk by the same factor: an 800
    // wide window at scale 2 has a 1600 wide image, drawn here 800 units wide.
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
}

void WindowPainter::PaintTree(cairo_t* cr, cairo_surface_t* contrastTarget, toolkit::WindowBase& window) {
    CairoCanvas canvas(cr, images_, text_, {});
    canvas.SetHighContrast(contrastTarget);
    toolkit::WindowState state = window.State();
    PaintControl(canvas, window, *window.Root(), Rect{0, 0, state.width, state.height});
    if (window.FocusVisible()) PaintFocusRing(canvas, window);
}

void WindowPainter::PaintControl(CairoCanvas& canvas, const toolkit::WindowBase& window, Control& c, const Rect& clip) {
    // A control with no visible part ends the walk here, so its children are not painted either,
    // wherever they lie.
    Rect visible = c.Rectangle().Intersect(clip);
    if (visible.Empty()) return;
    ControlState state;
    state.hot = window.HotControl() == &c;
    // A pressed control that is no longer the hot one is painted without its pushed look.
    state.pushed = state.hot && window.PushedControl() == &c;
    state.focused = window.FocusedControl() == &c;
    canvas.PushClip(visible);
    PaintBackground(canvas, c, state);
    canvas.PopClip();
    // Text may run into the parent's margins (tall scripts in a two-line
    // box), never out of the parent.
    canvas.PushClip(clip);
    PaintText(canvas, c, state);
    canvas.PopClip();
    canvas.PushClip(visible);
    PaintBorder(canvas, c);
    c.PaintOver(canvas, c.Rectangle());
    toolkit::Container* box = c.AsContainer();
    // A Combo is skipped although it may be a container: this walk does not paint its children.
    if (box != nullptr && !c.HasInterface("Combo")) {
        for (int i = 0; i < box->ChildCount(); ++i) {
            Control* child = box->ChildAt(i);
            if (child->IsVisible() && box->IsChildShown(child)) PaintControl(canvas, window, *child, visible);
        }
    }
    canvas.PopClip();
}

void WindowPainter::PaintBackground(CairoCanvas& canvas, Control& c, ControlState state) {
    const toolkit::ControlStyle& s = c.Style();
    const Rect& r = c.Rectangle();
    if (Color bk = BkColorFor(c, state); bk != 0) c.PaintBkColor(canvas, r, bk);
    if (!s.bkImage.empty()) canvas.DrawImage(r, s.bkImage);
    if (const std::string& image = StateImage(c, state); !image.empty()) canvas.DrawControlImage(r, image);
    // The selected image is laid over the state image rather than replacing it.
    if (auto* option = dynamic_cast<const toolkit::Option*>(&c);
        option && option->IsSelected() && !option->SelectedImage().empty()) {
        canvas.DrawControlImage(r, option->SelectedImage());
    }
    if (auto* bar = dynamic_cast<const toolkit::Progress*>(&c)) PaintProgress(canvas, *bar);
}

void WindowPainter::PaintText(CairoCanvas& canvas, Control& c, ControlState state) {
    std::optional<ControlText> text = TextOf(c, state);
    if (!text || text->text.empty()) return;
    canvas.SetTextContext(TextContextOf(c));
    canvas.DrawText(text->box, text->text, text->format);
    // Resets the context so that this control's links and fonts do not carry over to what is drawn
    // next on the same canvas.
    canvas.SetTextContext({});
}

// Takes text, format and context from the same helpers as PaintText, so both must change together,
// but asks for the text of the plain state, neither hot nor pushed nor focused.
Rect WindowPainter::TextExtent(const Control& c) const {
    std::optional<ControlText> text = TextOf(c, {});
    if (!text || text->text.empty() || text->box.Width() <= 0) return {};
    auto layout = text_.Build(text->text, text->format, TextContextOf(c), text->box.Width());
    const toolkit::Point origin = layout->Origin(text->box, text->format.valign);
    const toolkit::Size size = layout->PixelSize();
    // Pango places the lines inside the box's width by the alignment.
    int left = text->box.left;
    // Centred text 41 wide in a box from 10 to 110 starts at 10 + 59 / 2 = 39 and ends at 80. If
    // it were 120 wide, left would be 0, and the clamps below would return 10 to 110.
    if (text->format.align == toolkit::HAlign::Center) left += (text->box.Width() - size.cx) / 2;
    else if (text->format.align == toolkit::HAlign::Right) left = text->box.right - size.cx;
    return Rect{std::max(left, text->box.left), origin.y, std::min(left + size.cx, text->box.right),
                origin.y + size.cy};
}

void WindowPainter::PaintFocusRing(CairoCanvas& canvas, const toolkit::WindowBase& window) {
    // Two pixels wide, one pixel clear of what it surrounds: outside the
    // control and its text, so no glyph is crossed, and dark enough on the
    // theme colour and on white.
    constexpr Color kRing = 0xFF1F1F1F;
    constexpr int kGap = 1, kWidth = 2, kOut = kGap + kWidth;
    Control* c = window.FocusedControl();
    if (c == nullptr || !c->IsShownInTree()) return;
    // Grows the box and its corners by the same distance, so the ring stays parallel to a rounded
    // border: with out 3, a radius of 6 becomes 9. A radius of 0 stays 0, keeping square corners
    // square.
    auto ring = [&](Rect box, toolkit::Size round, int out, int outVertically, int width) {
        const Rect outer = box.Inflated({out, outVertically, out, outVertically});
        canvas.StrokeRoundRect(outer, {round.cx > 0 ? round.cx + out : 0, round.cy > 0 ? round.cy + out : 0}, width,
                               kRing);
    };
    if (const int link = window.FocusedLink(); link >= 0) {
        // One pixel, right against the link's words: the spaces beside them
        // are all the room there is before the next glyph, and the line's
        // own spacing all there is before the lines above and below.
        const toolkit::TextMeasurer* measurer = window.Measurer();
        std::vector<Rect> boxes = measurer != nullptr ? measurer->LinkBoxes(*c, link) : std::vector<Rect>{};
        // A link broken over two lines gets two rings. Without a measurer or boxes, the code goes
        // on to ring the whole control, so the focus still shows.
        for (const Rect& box : boxes) ring(box, {2, 2}, 1, 0, 1);
        if (!boxes.empty()) return;
    }
    Rect box = c->Rectangle();
    if (const Rect text = TextExtent(*c); !text.Empty()) box = box.Union(text);
    ring(box, c->Style().borderRound, kOut, kOut, kWidth);
}

void WindowPainter::PaintBorder(CairoCanvas& canvas, Control& c) {
    const toolkit::ControlStyle& s = c.Style();
    const Rect& b = s.borderSize;
    // The combined bits are 0 only when all four widths are 0, so a border on a single side is
    // still drawn.
    if (s.borderColor == 0 || (b.left | b.top | b.right | b.bottom) == 0) return;
    if (s.borderRound.cx > 0 && s.borderRound.cy > 0) {
        // A rounded border has one width all round, taken from the left side; the other three
        // count only for square corners.
        canvas.StrokeRoundRect(c.Rectangle(), s.borderRound, b.left, s.borderColor);
    } else {
        canvas.DrawBorders(c.Rectangle(), b, s.borderColor);
    }
}

}  // namespace render

/*
 * Draws a window by walking its control tree from the root, turning each control's style and its
 * hot, pushed and focused state into canvas calls. Paint makes one canvas for the whole walk;
 * PaintControl recurses and hands each child the visible part of its parent, so the clip can only
 * shrink on the way down. Rectangles are used as window coordinates at every level, without
 * translation. The helpers at the top choose colours and images, taking a zero colour or an empty
 * image string as not set.
 */
#include "render/WindowPainter.h"

#include <algorithm>

#include "toolkit/Button.h"
#include "toolkit/Combo.h"
#include "toolkit/Container.h"
#include "toolkit/Progress.h"

namespace render {
namespace {

using toolkit::Color;
using toolkit::Control;
using toolkit::Rect;

// Returns one of its arguments by reference, so both must outlive the result; the callers pass
// fields of the control's style.
const std::string& Pick(const std::string& preferred, const std::string& fallback) {
    return preferred.empty() ? fallback : preferred;
}

// The image of the control's state; buttons, edits and lists have them.
const std::string& StateImage(const Control& c, ControlState state) {
    // The order sets the precedence: disabled, pushed, hot, focused. A pushed control without a
    // pushed image tries the hot one before the normal one.
    const toolkit::ControlStyle& s = c.Style();
    if (!c.IsEnabledInTree()) return Pick(s.disabledImage, s.normalImage);
    if (state.pushed) return Pick(s.pushedImage, Pick(s.hotImage, s.normalImage));
    if (state.hot) return Pick(s.hotImage, s.normalImage);
    if (state.focused) return Pick(s.focusedImage, s.normalImage);
    return s.normalImage;
}

Color BkColorFor(const Control& c, ControlState state) {
    const toolkit::ControlStyle& s = c.Style();
    // A selected option with its own colour wins over the button states below, even when it is
    // disabled.
    if (auto* option = dynamic_cast<const toolkit::Option*>(&c); option && option->IsSelected() &&
                                                                  option->SelectedBkColor() != 0) {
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
    // An empty or reversed range draws nothing, which also keeps the division below from dividing
    // by zero.
    if (range <= 0) return;
    double part = static_cast<double>(bar.Value() - bar.Min()) / range;
    Rect filled = r;
    // With Min 0, Max 200, Value 50 and a width of 300, part is 0.25 and 75 units fill from the
    // left; a vertical bar fills from the bottom up.
    if (bar.IsHorizontal()) filled.right = r.left + static_cast<int>(r.Width() * part);
    else filled.top = r.bottom - static_cast<int>(r.Height() * part);
    if (filled.Empty()) return;
    if (bar.ForeColor() != 0) canvas.FillRect(filled, bar.ForeColor());
    if (!bar.Style().foreImage.empty()) {
        // The image is laid out over the whole bar and clipped to the filled part, so a growing
        // value uncovers it instead of stretching it.
        canvas.PushClip(filled);
        canvas.DrawImage(r, bar.Style().foreImage);
        canvas.PopClip();
    }
}

}  // namespace

void WindowPainter::Paint(cairo_t* cr, toolkit::WindowBase& window) {
    Control* root = window.Root();
    if (root == nullptr || !root->IsVisible()) return;
    CairoCanvas canvas(cr, images_, text_, {});
    toolkit::WindowState state = window.State();
    PaintControl(canvas, window, *root, Rect{0, 0, state.width, state.height});
}

void WindowPainter::PaintControl(CairoCanvas& canvas, const toolkit::WindowBase& window, Control& c,
                                 const Rect& clip) {
    Rect visible = c.Rectangle().Intersect(clip);
    if (visible.Empty()) return;
    ControlState state;
    state.hot = window.HotControl() == &c;
    // Pushed counts only while the control is also the hot one; a pressed control that is no
    // longer hot looks unpressed.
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
    // Border, PaintOver and ring come before the children, so a child can cover them.
    PaintBorder(canvas, c);
    c.PaintOver(canvas, c.Rectangle());
    if (state.focused && window.FocusVisible()) PaintFocusRing(canvas, c);
    toolkit::Container* box = c.AsContainer();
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
    if (const std::string& image = StateImage(c, state); !image.empty()) canvas.DrawImage(r, image);
    if (auto* option = dynamic_cast<const toolkit::Option*>(&c); option && option->IsSelected() &&
                                                                  !option->SelectedImage().empty()) {
        canvas.DrawImage(r, option->SelectedImage());
    }
    if (auto* bar = dynamic_cast<const toolkit::Progress*>(&c)) PaintProgress(canvas, *bar);
}

void WindowPainter::PaintText(CairoCanvas& canvas, Control& c, ControlState state) {
    std::optional<ControlText> text = TextOf(c, state);
    if (!text || text->text.empty()) return;
    // Meant for this one text; it is reset below so that later drawing on the shared canvas does
    // not inherit it.
    canvas.SetTextContext(TextContextOf(c));
    canvas.DrawText(text->box, text->text, text->format);
    canvas.SetTextContext({});
}

void WindowPainter::PaintFocusRing(CairoCanvas& canvas, Control& c) {
    // Inside the control, following its rounding, dark enough on the theme
    // colour and on white.
    constexpr Color kRing = 0xB0333333;
    toolkit::Size round = c.Style().borderRound;
    // The radii shrink by the same 2 as the rectangle and stop at zero: 6 becomes 4, 1 becomes 0.
    canvas.StrokeRoundRect(c.Rectangle().Deflated({2, 2, 2, 2}), {std::max(0, round.cx - 2), std::max(0, round.cy - 2)},
                           1, kRing);
}

void WindowPainter::PaintBorder(CairoCanvas& canvas, Control& c) {
    const toolkit::ControlStyle& s = c.Style();
    const Rect& b = s.borderSize;
    if (s.borderColor == 0 || (b.left | b.top | b.right | b.bottom) == 0) return;
    if (s.borderRound.cx > 0 && s.borderRound.cy > 0) {
        // A rounded outline is one stroke with one width, taken from the left side.
        canvas.StrokeRoundRect(c.Rectangle(), s.borderRound, b.left, s.borderColor);
    } else {
        canvas.DrawBorders(c.Rectangle(), b, s.borderColor);
    }
}

}  // namespace render

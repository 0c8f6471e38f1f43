#include "render/CairoCanvas.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <numbers>

#include "render/Contrast.h"
#include "toolkit/Contrast.h"

namespace render {
namespace {

using toolkit::Color;
using toolkit::Rect;

void SetColor(cairo_t* cr, Color c) {
    // The colour is laid out as 0xAARRGGBB: 0x80FF0000 is red at an opacity of 128 / 255, about
    // 0.5.
    cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                          ((c >> 24) & 0xFF) / 255.0);
}

// A rounded rectangle path; the corner size is the radius, capped at half
// the side so that "borderround" equal to half the height gives a pill.
void RoundPath(cairo_t* cr, double x, double y, double w, double h, toolkit::Size round) {
    double rx = std::min<double>(round.cx, w / 2), ry = std::min<double>(round.cy, h / 2);
    // One radius serves both directions, so corners are quarter circles even for unequal sizes. A
    // 100 x 20 box with round 30 x 30 gets min(30, 10) = 10, a pill.
    double r = std::min(rx, ry);
    constexpr double pi = std::numbers::pi;
    // Without a new sub-path, cairo would draw a line from a leftover current point to the first
    // arc. Each later arc is joined to the one before by a straight side.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

}  // namespace

CairoCanvas::CairoCanvas(cairo_t* cr, ImagePainter& images, const TextEngine& text, TextContext context)
    : cr_(cr), images_(images), text_(text), context_(context) {}

Color CairoCanvas::Behind(const Rect& rect) const {
    double x0 = rect.left, y0 = rect.top, x1 = rect.right, y1 = rect.bottom;
    cairo_user_to_device(cr_, &x0, &y0);
    cairo_user_to_device(cr_, &x1, &y1);
    const Rect device{static_cast<int>(std::floor(std::min(x0, x1))), static_cast<int>(std::floor(std::min(y0, y1))),
                      static_cast<int>(std::ceil(std::max(x0, x1))), static_cast<int>(std::ceil(std::max(y0, y1)))};
    return DominantColor(contrastTarget_, device);
}

Color CairoCanvas::Seen(Color color, const Rect& rect) const {
    if (contrastTarget_ == nullptr || (color >> 24) == 0 || rect.Empty()) return color;
    const Color behind = Behind(rect);
    const Color seen = toolkit::Over(color, behind);
    if (!StandsOut(seen, behind) || toolkit::ContrastRatio(seen, behind) >= toolkit::kTextContrast) return color;
    return toolkit::WithContrast(seen, behind, toolkit::kAimedContrast);
}

bool CairoCanvas::DrawControlImage(const Rect& rect, std::string_view descriptor) {
    return images_.Draw(cr_, rect, descriptor, HighContrast());
}

void CairoCanvas::FillRect(const Rect& rect, Color color) {
    if (rect.Empty() || (color >> 24) == 0) return;
    SetColor(cr_, Seen(color, rect));
    cairo_rectangle(cr_, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_fill(cr_);
}

void CairoCanvas::FillRoundRect(const Rect& rect, toolkit::Size round, Color color) {
    if (rect.Empty() || (color >> 24) == 0) return;
    SetColor(cr_, Seen(color, rect));
    RoundPath(cr_, rect.left, rect.top, rect.Width(), rect.Height(), round);
    cairo_fill(cr_);
}

void CairoCanvas::StrokeRoundRect(const Rect& rect, toolkit::Size round, int width, Color color) {
    if (rect.Empty() || width <= 0 || (color >> 24) == 0) return;
    // The stroke lies inside the rectangle, as a border does.
    double half = width / 2.0;
    // What a stroke lies on is under its edge, not inside the rectangle
    // (a focus ring around a button, a border around a panel).
    SetColor(cr_, Seen(color, {rect.left, rect.top, rect.right, rect.top + width}));
    cairo_set_line_width(cr_, width);
    RoundPath(cr_, rect.left + half, rect.top + half, rect.Width() - width, rect.Height() - width,
              {std::max(0, round.cx - width / 2), std::max(0, round.cy - width / 2)});
    cairo_stroke(cr_);
}

void CairoCanvas::DrawBorders(const Rect& r, const Rect& w, Color color) {
    color = Seen(color, r);
    FillRect({r.left, r.top, r.right, r.top + w.top}, color);
    FillRect({r.left, r.bottom - w.bottom, r.right, r.bottom}, color);
    FillRect({r.left, r.top + w.top, r.left + w.left, r.bottom - w.bottom}, color);
    FillRect({r.right - w.right, r.top + w.top, r.right, r.bottom - w.bottom}, color);
}

bool CairoCanvas::DrawImage(const Rect& rect, std::string_view descriptor) {
    return images_.Draw(cr_, rect, descriptor);
}

std::optional<toolkit::Size> CairoCanvas::ImageSize(std::string_view file) { return images_.SizeOf(file); }

void CairoCanvas::DrawPolyline(std::span<const toolkit::PointF> points, double width, Color color, toolkit::LineCap cap,
                               toolkit::LineJoin join) {
    if (points.size() < 2) return;
    double left = points[0].x, top = points[0].y, right = left, bottom = top;
    for (const toolkit::PointF& p : points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const Rect box{static_cast<int>(left - width), static_cast<int>(top - width), static_cast<int>(right + width) + 1,
                   static_cast<int>(bottom + width) + 1};
    cairo_save(cr_);
    SetColor(cr_, Seen(color, box));
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, cap == toolkit::LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                            : cap == toolkit::LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                              : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, join == toolkit::LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                             : join == toolkit::LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                : CAIRO_LINE_JOIN_MITER);
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

void CairoCanvas::DrawText(const Rect& rect, const std::string& text, const toolkit::TextFormat& format) {
    TextContext context = context_;
    if (HighContrast()) context.contrastWith = Behind(rect);
    text_.Draw(cr_, rect, text, format, context);
}

void CairoCanvas::PushClip(const Rect& rect) {
    cairo_save(cr_);
    // Cairo accepts a negative width and extends the rectangle the other way; 0 makes the clip
    // empty instead. The new clip only narrows the one in force.
    cairo_rectangle(cr_, rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height()));
    cairo_clip(cr_);
}

// Brings back the whole state saved by PushClip, including colour and line width, not just the
// clip.
void CairoCanvas::PopClip() { cairo_restore(cr_); }

}  // namespace render

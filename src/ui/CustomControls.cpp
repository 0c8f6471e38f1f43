/*
 * Draws the finish marks, the settings chevron, the carousel dots and a moving sheen on the
 * progress bar. For the sheen, PaintSheen sizes and clips it at each paint and starts or stops the
 * timer, while OnTimer only moves its left or top edge and asks for a repaint. sheen_ carries the
 * position between the two without a lock.
 */
#include "ui/CustomControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "toolkit/Canvas.h"

#include "toolkit/Window.h"

namespace ui {

void CControlExUI::PaintOver(toolkit::Canvas& canvas, const toolkit::Rect& r) {
    using toolkit::PointF;
    const double L = r.left, T = r.top, R = r.right, B = r.bottom;
    const toolkit::Color pen = Style().borderColor;
    if (Name() == "logo_install_ok") {
        // On a 100 by 100 control the tick runs (25, 42), (38, 72.92), (76.5, 26.5).
        const PointF tick[] = {{L + 25, T + 42}, {L + 38, B - 27.08}, {R - 23.5, T + 26.5}};
        canvas.DrawPolyline(tick, 6, pen, toolkit::LineCap::Square, toolkit::LineJoin::Miter);
    } else if (Name() == "logo_install_fail") {
        const PointF a[] = {{L + 25.83, T + 25.83}, {R - 25.83, B - 25.83}};
        const PointF b[] = {{R - 25.83, T + 25.83}, {L + 25.83, B - 25.83}};
        canvas.DrawPolyline(a, 6, pen, toolkit::LineCap::Square, toolkit::LineJoin::Miter);
        canvas.DrawPolyline(b, 6, pen, toolkit::LineCap::Square, toolkit::LineJoin::Miter);
    }
}

void COptionExUI::PaintOver(toolkit::Canvas& canvas, const toolkit::Rect& r) {
    if (Name() != "install_setting") return;
    const double R = r.right, T = r.top;
    // y grows downwards: when selected, the tip is at 6 and the ends at 11, so the chevron points
    // up.
    const double tip = IsSelected() ? T + 6 : T + 11, ends = IsSelected() ? T + 11 : T + 6;
    const toolkit::PointF chevron[] = {{R - 13, ends}, {R - 8, tip}, {R - 3, ends}};
    canvas.DrawPolyline(chevron, 1.5, Style().textColor, toolkit::LineCap::Round, toolkit::LineJoin::Round);
}

void COptionExUI::PaintBkColor(toolkit::Canvas& canvas, const toolkit::Rect& r, toolkit::Color color) {
    if (Group() != "image_play_option" || IsSelected()) {
        toolkit::Option::PaintBkColor(canvas, r, color);
        return;
    }
    // 5 pixels come off the left and right only: a dot 20 wide is painted 10 wide at full height.
    canvas.FillRoundRect({r.left + 5, r.top, r.right - 5, r.bottom}, Style().colorRound, color);
}

void CProgressExUI::PaintOver(toolkit::Canvas& canvas, const toolkit::Rect& r) {
    const auto size = sheenPath_.empty() ? std::nullopt : canvas.ImageSize(sheenPath_);
    // The canvas works in window pixels and scales by itself.
    const Draw draw = PaintSheen(size ? size->cx : 0, size ? size->cy : 0, r.Width(), r.Height(), 100);
    if (draw.sourceWidth <= 0 || draw.sourceHeight <= 0) return;
    char descriptor[512];
    std::snprintf(descriptor, sizeof descriptor, "file='%s' dest='%d,%d,%d,%d' source='0,0,%d,%d'", sheenPath_.c_str(),
                  draw.dest.left, draw.dest.top, draw.dest.right, draw.dest.bottom, draw.sourceWidth,
                  draw.sourceHeight);
    canvas.DrawImage(r, descriptor);
}

CProgressExUI::~CProgressExUI() {
    if (toolkit::Window* window = GetWindow()) window->StopTargetTimers(this);
}

void CProgressExUI::SetAttribute(const std::string& name, const std::string& value) {
    // Only the path is kept here; the image size is asked for at paint time.
    if (name == "moveforeimage") sheenPath_ = value;
    toolkit::Progress::SetAttribute(name, value);
}

CProgressExUI::Draw CProgressExUI::PaintSheen(int imageWidth, int imageHeight, int barWidth, int barHeight,
                                              int scalePercent) {
    Draw draw;
    toolkit::Window* window = GetWindow();
    if (Value() == Min() || sheenPath_.empty() || window == nullptr) return draw;
    if (!sheenLoaded_) {
        // Without an image size the flag stays false and no timer starts, so the next paint tries
        // again.
        if (imageWidth <= 0 || imageHeight <= 0) return draw;
        sheenLoaded_ = true;
        imageWidth_ = imageWidth;
        imageHeight_ = imageHeight;
        window->StartTargetTimer(this, kSheenTimer, kSheenPeriodMs);
    }
    if (Value() == Max()) {
        // A full bar clears the position and the flag, so a value that falls again restarts the
        // sweep.
        sheen_ = {};
        window->StopTargetTimer(this, kSheenTimer);
        sheenLoaded_ = false;
        return draw;
    }
    const int range = Max() - Min();
    SheenRect fill;
    if (IsHorizontal()) {
        fill.right = static_cast<int>(static_cast<float>(Value() - Min()) * barWidth / range);
        fill.bottom = barHeight;
    } else {
        // A vertical bar fills from the bottom: 25 of 0 to 100 at height 200 gives a top of 150.
        fill.top = static_cast<int>(static_cast<float>(barHeight) * (Max() - Value()) / range);
        fill.right = barWidth;
        fill.bottom = barHeight;
    }
    const int scale = scalePercent > 0 ? scalePercent : 100;
    auto unscale = [scale](int v) { return static_cast<int>(std::lround(v * 100.0 / scale)); };
    fill = {unscale(fill.left), unscale(fill.top), unscale(fill.right), unscale(fill.bottom)};
    // An empty sheen, as on the first paint, starts at the beginning of the fill.
    if (sheen_.right - sheen_.left <= 0) {
        sheen_.left = fill.left;
        sheen_.top = fill.top;
    }
    sheen_.right = std::min(fill.right, sheen_.left + imageWidth_);
    sheen_.bottom = std::min(fill.bottom, sheen_.top + imageHeight_);
    const int w = sheen_.right - sheen_.left, h = sheen_.bottom - sheen_.top;
    // Drawn while at least half the image fits: with a fill of 200 and an image 60 wide, left 170
    // leaves 30 and is drawn; left 180 leaves 20 and sends the sheen back to the start, with
    // nothing drawn in this paint.
    if ((!IsHorizontal() || w * 2 >= imageWidth_) && h * 2 >= imageHeight_) {
        draw.dest = sheen_;
        draw.sourceWidth = std::min(imageWidth_, w);
        draw.sourceHeight = std::min(imageHeight_, h);
    } else {
        sheen_.left = fill.left;
        sheen_.top = fill.top;
    }
    return draw;
}

void CProgressExUI::OnTimer(int id) {
    if (id != kSheenTimer) return;
    const int range = Max() - Min();
    if (range <= 0) return;
    // At least 1, so the sheen moves at low values too: in 0 to 100, value 50 steps 10 and value 3
    // steps 1.
    const int step = std::max(1, Value() * 20 / range);
    if (IsHorizontal()) sheen_.left += step;
    else sheen_.top += step;
    if (toolkit::Window* window = GetWindow()) window->Invalidate();
}

void RegisterProgramControls(toolkit::ControlFactory& factory) {
    // These names carry a leading C that GetClass leaves out.
    factory.Register("CProgressExUI", [] { return std::make_unique<CProgressExUI>(); });
    factory.Register("COptionExUI", [] { return std::make_unique<COptionExUI>(); });
    factory.Register("CControlExUI", [] { return std::make_unique<CControlExUI>(); });
}

}  // namespace ui

#include "ui/CustomControls.h"

#include <algorithm>
#include <cmath>

#include "toolkit/Window.h"

namespace ui {

CProgressExUI::~CProgressExUI() {
    if (toolkit::Window* window = GetWindow()) window->StopTargetTimers(this);
}

void CProgressExUI::SetAttribute(const std::string& name, const std::string& value) {
    if (name == "moveforeimage") sheenPath_ = value;
    toolkit::Progress::SetAttribute(name, value);
}

CProgressExUI::Draw CProgressExUI::PaintSheen(int imageWidth, int imageHeight, int barWidth, int barHeight,
                                              int scalePercent) {
    Draw draw;
    toolkit::Window* window = GetWindow();
    if (Value() == Min() || sheenPath_.empty() || window == nullptr) return draw;
    if (!sheenLoaded_) {
        if (imageWidth <= 0 || imageHeight <= 0) return draw;
        sheenLoaded_ = true;
        imageWidth_ = imageWidth;
        imageHeight_ = imageHeight;
        window->StartTargetTimer(this, kSheenTimer, kSheenPeriodMs);
    }
    if (Value() == Max()) {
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
        fill.top = static_cast<int>(static_cast<float>(barHeight) * (Max() - Value()) / range);
        fill.right = barWidth;
        fill.bottom = barHeight;
    }
    const int scale = scalePercent > 0 ? scalePercent : 100;
    auto unscale = [scale](int v) { return static_cast<int>(std::lround(v * 100.0 / scale)); };
    fill = {unscale(fill.left), unscale(fill.top), unscale(fill.right), unscale(fill.bottom)};
    if (sheen_.right - sheen_.left <= 0) {
        sheen_.left = fill.left;
        sheen_.top = fill.top;
    }
    sheen_.right = std::min(fill.right, sheen_.left + imageWidth_);
    sheen_.bottom = std::min(fill.bottom, sheen_.top + imageHeight_);
    const int w = sheen_.right - sheen_.left, h = sheen_.bottom - sheen_.top;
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
    const int step = std::max(1, Value() * 20 / range);
    if (IsHorizontal()) sheen_.left += step;
    else sheen_.top += step;
    if (toolkit::Window* window = GetWindow()) window->Invalidate();
}

void RegisterProgramControls(toolkit::ControlFactory& factory) {
    factory.Register("CProgressExUI", [] { return std::make_unique<CProgressExUI>(); });
    factory.Register("COptionExUI", [] { return std::make_unique<COptionExUI>(); });
    factory.Register("CControlExUI", [] { return std::make_unique<CControlExUI>(); });
}

}  // namespace ui

#pragma once
#include "render/TextEngine.h"
#include "toolkit/TextMeasurer.h"

namespace render {

// Text metrics for the layout pass and link hit-testing, from the same
// pango layouts that are painted.
class RenderTextMeasurer final : public toolkit::TextMeasurer {
public:
    explicit RenderTextMeasurer(const TextEngine& engine) : engine_(engine) {}
    toolkit::Size Measure(const toolkit::Control& control, int maxWidth) const override;
    int LinkAt(const toolkit::Control& control, toolkit::Point p) const override;
    std::vector<toolkit::Rect> LinkBoxes(const toolkit::Control& control, int link) const override;

private:
    const TextEngine& engine_;
};

}  // namespace render

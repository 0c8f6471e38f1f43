#pragma once
#include "render/ImagePainter.h"
#include "render/TextEngine.h"
#include "toolkit/Canvas.h"

namespace render {

// The toolkit's canvas on a cairo context; coordinates are window pixels,
// the context's transformation carries the screen's scale.
class CairoCanvas final : public toolkit::Canvas {
public:
    CairoCanvas(cairo_t* cr, ImagePainter& images, const TextEngine& text, TextContext context);

    void FillRect(const toolkit::Rect& rect, toolkit::Color color) override;
    void FillRoundRect(const toolkit::Rect& rect, toolkit::Size round, toolkit::Color color) override;
    void StrokeRoundRect(const toolkit::Rect& rect, toolkit::Size round, int width, toolkit::Color color) override;
    void DrawBorders(const toolkit::Rect& rect, const toolkit::Rect& widths, toolkit::Color color) override;
    bool DrawImage(const toolkit::Rect& rect, std::string_view descriptor) override;
    std::optional<toolkit::Size> ImageSize(std::string_view file) override;
    void DrawPolyline(std::span<const toolkit::PointF> points, double width, toolkit::Color color, toolkit::LineCap cap,
                      toolkit::LineJoin join) override;
    void DrawText(const toolkit::Rect& rect, const std::string& text, const toolkit::TextFormat& format) override;
    void PushClip(const toolkit::Rect& rect) override;
    void PopClip() override;

    // Link colours and the hovered link of the control being painted.
    void SetTextContext(const TextContext& context) { context_ = context; }
    // High contrast: every colour is checked against what is already drawn
    // beneath it on target (the image surface cr draws on), so that text
    // reaches toolkit::kTextContrast and what stands out from its surface
    // does as well; null = colours as given.
    void SetHighContrast(cairo_surface_t* target) { contrastTarget_ = target; }
    bool HighContrast() const { return contrastTarget_ != nullptr; }
    // A control's state image (a button's face, a check box): darkened
    // under high contrast, as it is no surface.
    bool DrawControlImage(const toolkit::Rect& rect, std::string_view descriptor);

private:
    // What lies beneath rect (window pixels) on the target.
    toolkit::Color Behind(const toolkit::Rect& rect) const;
    // color as high contrast draws it over rect.
    toolkit::Color Seen(toolkit::Color color, const toolkit::Rect& rect) const;

    cairo_t* cr_;
    cairo_surface_t* contrastTarget_ = nullptr;
    ImagePainter& images_;
    const TextEngine& text_;
    TextContext context_;
};

}  // namespace render

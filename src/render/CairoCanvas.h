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
    void DrawPolyline(std::span<const toolkit::PointF> points, double width, toolkit::Color color,
                      toolkit::LineCap cap, toolkit::LineJoin join) override;
    void DrawText(const toolkit::Rect& rect, const std::string& text, const toolkit::TextFormat& format) override;
    void PushClip(const toolkit::Rect& rect) override;
    void PopClip() override;

    // Link colours and the hovered link of the control being painted.
    void SetTextContext(const TextContext& context) { context_ = context; }
    cairo_t* Context() const { return cr_; }

private:
    cairo_t* cr_;
    ImagePainter& images_;
    const TextEngine& text_;
    TextContext context_;
};

}  // namespace render

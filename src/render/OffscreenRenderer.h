#pragma once
#include <memory>
#include <string>

#include "render/ImagePainter.h"
#include "render/RenderTextMeasurer.h"
#include "render/TextEngine.h"
#include "render/WindowPainter.h"

namespace render {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const;
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Renders whole windows into image surfaces without a display, with the
// painter the screen uses. Window thread only.
class OffscreenRenderer {
public:
    explicit OffscreenRenderer(toolkit::ImageCache& images);

    const TextEngine& Text() const { return text_; }
    // Set on every window this renderer paints, so that its layout uses
    // the painted text sizes.
    const toolkit::TextMeasurer& Measurer() const { return measurer_; }

    // The window's client area at scale (device pixels per window pixel),
    // transparent where nothing is painted in a window with a transparent
    // background ("bktrans").
    Surface Render(toolkit::WindowBase& window, double scale = 1.0);
    // Lays out and paints onto any cairo context sized for the window.
    void Paint(cairo_t* cr, toolkit::WindowBase& window);

    // Paints with high contrast (WindowPainter::SetHighContrast).
    void SetHighContrast(bool on) { painter_.SetHighContrast(on); }
    bool HighContrast() const { return painter_.HighContrast(); }

    static bool WritePng(cairo_surface_t* surface, const std::string& path);
    // The ARGB colour at a device pixel, not premultiplied.
    static toolkit::Color PixelAt(cairo_surface_t* surface, int x, int y);

private:
    TextEngine text_;
    ImagePainter images_;
    RenderTextMeasurer measurer_;
    WindowPainter painter_;
};

}  // namespace render

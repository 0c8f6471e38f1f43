/*
 * Paints a window into a memory surface, and helps to save the result or read its pixels. Render
 * sizes the surface and sets the scale, then Paint installs the measurer, lays out the window,
 * fills the background and hands over to the window painter.
 */
#include "render/OffscreenRenderer.h"

#include <cairo.h>
#include <cmath>

namespace render {

void SurfaceDeleter::operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }

OffscreenRenderer::OffscreenRenderer(toolkit::ImageCache& images)
    : images_(images), measurer_(text_), painter_(images_, text_) {}

void OffscreenRenderer::Paint(cairo_t* cr, toolkit::WindowBase& window) {
    // The measurer has to be in place before EnsureLayout, so that the layout is computed with the
    // sizes of the text painted below.
    if (window.Measurer() != &measurer_) window.SetTextMeasurer(&measurer_);
    window.EnsureLayout();
    if (!window.Document().window.bkTrans) {
        toolkit::WindowState state = window.State();
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, 0, 0, state.width, state.height);
        cairo_fill(cr);
    }
    painter_.Paint(cr, window);
}

Surface OffscreenRenderer::Render(toolkit::WindowBase& window, double scale) {
    toolkit::WindowState state = window.State();
    int w = static_cast<int>(std::lround(state.width * scale)), h = static_cast<int>(std::lround(state.height * scale));
    // At least one pixel each way, so an empty window still gives a usable surface.
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, w), std::max(1, h)));
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, scale, scale);
    Paint(cr, window);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    return surface;
}

bool OffscreenRenderer::WritePng(cairo_surface_t* surface, const std::string& path) {
    return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

toolkit::Color OffscreenRenderer::PixelAt(cairo_surface_t* surface, int x, int y) {
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) || y >= cairo_image_surface_get_height(surface)) {
        return 0;
    }
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Reads four bytes per pixel, so the surface must be in a 32-bit format such as the one Render
    // creates.
    uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface) + x * 4);
    uint32_t a = p >> 24;
    if (a == 0) return 0;
    // Undoes the premultiplication with rounding: 64 at alpha 128 gives (16320 + 64) / 128 = 128.
    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

}  // namespace render

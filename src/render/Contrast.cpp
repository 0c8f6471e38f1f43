#include "render/Contrast.h"

#include <algorithm>
#include <cairo.h>
#include <map>

#include "toolkit/Contrast.h"

namespace render {
namespace {

using toolkit::Color;

Color Straight(uint32_t p) {
    const uint32_t a = p >> 24;
    if (a == 0) return 0;
    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

uint32_t Premultiplied(Color c, uint32_t a) {
    auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
    return (a << 24) | (pre((c >> 16) & 0xFF) << 16) | (pre((c >> 8) & 0xFF) << 8) | pre(c & 0xFF);
}

}  // namespace

bool StandsOut(Color seen, Color behind) { return toolkit::ContrastRatio(seen, behind) >= 1.1; }

Color DominantColor(cairo_surface_t* image, const toolkit::Rect& device) {
    cairo_surface_flush(image);
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    const toolkit::Rect r = device.Intersect({0, 0, w, h});
    if (r.Empty()) return 0xFFFFFFFF;
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // Coarse bins, so anti-aliased edges do not split a plain colour.
    struct Bin {
        int count = 0;
        uint64_t r = 0, g = 0, b = 0;
    };
    std::map<uint32_t, Bin> bins;
    const int step = std::max(1, std::max(r.Width(), r.Height()) / 64);
    for (int y = r.top; y < r.bottom; y += step) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = r.left; x < r.right; x += step) {
            const Color c = toolkit::Over(Straight(row[x]), 0xFFFFFFFF);
            Bin& bin = bins[(c >> 4) & 0x0F0F0F];
            ++bin.count;
            bin.r += (c >> 16) & 0xFF;
            bin.g += (c >> 8) & 0xFF;
            bin.b += c & 0xFF;
        }
    }
    auto best = std::max_element(bins.begin(), bins.end(),
                                 [](const auto& a, const auto& b) { return a.second.count < b.second.count; });
    const Bin& bin = best->second;
    const uint64_t n = static_cast<uint64_t>(bin.count);
    return 0xFF000000u | static_cast<Color>((bin.r / n) << 16 | (bin.g / n) << 8 | bin.b / n);
}

cairo_surface_t* HighContrastCopy(cairo_surface_t* image) {
    cairo_surface_flush(image);
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    const unsigned char* src = cairo_image_surface_get_data(image);
    unsigned char* dst = cairo_image_surface_get_data(copy);
    const int srcStride = cairo_image_surface_get_stride(image), dstStride = cairo_image_surface_get_stride(copy);
    std::map<Color, Color> done;  // skins use few colours
    for (int y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(src + y * srcStride);
        auto* d = reinterpret_cast<uint32_t*>(dst + y * dstStride);
        for (int x = 0; x < w; ++x) {
            const uint32_t a = s[x] >> 24;
            const Color straight = Straight(s[x]) | 0xFF000000u;
            if (a == 0 || !StandsOut(straight, 0xFFFFFFFF)) {
                d[x] = s[x];
                continue;
            }
            auto it = done.find(straight);
            if (it == done.end())
                it = done.emplace(straight, toolkit::WithContrast(straight, 0xFFFFFFFF, toolkit::kAimedContrast)).first;
            d[x] = Premultiplied(it->second, a);
        }
    }
    cairo_surface_mark_dirty(copy);
    return copy;
}

}  // namespace render

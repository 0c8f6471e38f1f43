/*
 * Compares two pictures pixel by pixel and can draw where they differ. Both surfaces are first
 * copied to one pixel format by AsArgb, so that At can read whole words and Delta can compare them
 * channel by channel. CompareImages counts the pixels beyond the tolerance, and DifferenceImage
 * marks the same pixels in red.
 */
#include "render/ImageCompare.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace render {

namespace {

// Pixels of a surface as ARGB32 premultiplied words, whatever its format.
Surface AsArgb(cairo_surface_t* surface) {
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    Surface copy(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    cairo_t* cr = cairo_create(copy.get());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Pending drawing must reach memory before At reads the pixels directly.
    cairo_surface_flush(copy.get());
    return copy;
}

uint32_t At(cairo_surface_t* s, int x, int y) {
    // The stride is in bytes and may exceed four times the width, so the row is found in bytes
    // before the cast to words.
    const auto* row = cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

// The largest difference among the four channels, not their sum: 0xFF102030 against 0xFF105030
// gives 48, which a tolerance of 32 counts as differing.
int Delta(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8)
        largest =
            std::max(largest, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
    return largest;
}

bool SameSize(cairo_surface_t* a, cairo_surface_t* b) {
    return cairo_image_surface_get_width(a) == cairo_image_surface_get_width(b) &&
           cairo_image_surface_get_height(a) == cairo_image_surface_get_height(b);
}

}  // namespace

ImageComparison CompareImages(cairo_surface_t* rendered, cairo_surface_t* reference, const ImageTolerance& tolerance) {
    ImageComparison result;
    // A null surface or a difference in size returns early with matches still false and no pixels
    // counted.
    if (rendered == nullptr || reference == nullptr) return result;
    result.sameSize = SameSize(rendered, reference);
    if (!result.sameSize) return result;
    Surface a = AsArgb(rendered), b = AsArgb(reference);
    const int w = cairo_image_surface_get_width(a.get()), h = cairo_image_surface_get_height(a.get());
    result.total = static_cast<long>(w) * h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int delta = Delta(At(a.get(), x, y), At(b.get(), x, y));
            result.largestDelta = std::max(result.largestDelta, delta);
            if (delta > tolerance.channelTolerance) ++result.differing;
        }
    }
    // At a share of 0.0002, a picture of 120 by 100 pixels allows 2.4, so two differing pixels
    // match and three do not.
    result.matches = static_cast<double>(result.differing) <= tolerance.maxDifferingShare * result.total;
    return result;
}

Surface DifferenceImage(cairo_surface_t* rendered, cairo_surface_t* reference, const ImageTolerance& tolerance) {
    // Width and height are taken separately: 100x50 and 80x70 give 100x70, so neither picture is
    // cut off.
    const int w = std::max(cairo_image_surface_get_width(rendered), cairo_image_surface_get_width(reference));
    const int h = std::max(cairo_image_surface_get_height(rendered), cairo_image_surface_get_height(reference));
    Surface out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    cairo_t* cr = cairo_create(out.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, reference, 0, 0);
    cairo_paint_with_alpha(cr, 0.25);
    cairo_set_source_rgb(cr, 1, 0, 0);
    if (!SameSize(rendered, reference)) {
        // Pixels of different sizes have no counterpart to compare, so the whole area is tinted at
        // half strength and the reference stays visible.
        cairo_paint_with_alpha(cr, 0.5);
    } else {
        Surface a = AsArgb(rendered), b = AsArgb(reference);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (Delta(At(a.get(), x, y), At(b.get(), x, y)) > tolerance.channelTolerance)
                    cairo_rectangle(cr, x, y, 1, 1);
        // The rectangles gathered in the loops form one path, filled in a single call.
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(out.get());
    return out;
}

Surface ReadPng(const std::string& path) {
    Surface png(cairo_image_surface_create_from_png(path.c_str()));
    // On failure cairo returns a surface in an error state, not null, so the status has to be
    // asked.
    if (cairo_surface_status(png.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return AsArgb(png.get());
}

}  // namespace render

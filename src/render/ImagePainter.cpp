/*
 * Draws images named by descriptor strings and keeps a cairo surface for each image it has drawn.
 * Draw parses the descriptor, gets the image from the cache, may swap it for a double-density one,
 * and has SurfaceOf convert it on first use. The part to show then goes through Blit, once for a
 * plain image or once per cell through NineGrid. surfaces_ owns the surfaces but holds its images
 * only weakly, so it never keeps an image alive.
 */
#include "render/ImagePainter.h"

#include <algorithm>
#include <cmath>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "render/Contrast.h"
#include "toolkit/ImageDescriptor.h"

namespace render {
namespace {

using toolkit::Rect;

// gdk-pixbuf keeps straight RGB(A) bytes; cairo wants premultiplied
// native-endian ARGB words.
cairo_surface_t* SurfaceFromPixbuf(GdkPixbuf* pixbuf) {
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), srcStride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    unsigned char* dst = cairo_image_surface_get_data(surface);
    const int dstStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        // Rows are stepped by each side's own stride, since either may be padded beyond its
        // pixels.
        const guchar* s = src + y * srcStride;
        auto* d = reinterpret_cast<uint32_t*>(dst + y * dstStride);
        for (int x = 0; x < w; ++x, s += channels) {
            uint32_t a = alpha ? s[3] : 255;
            // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100. At
            // alpha 255 the channel comes out unchanged.
            auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
            d[x] = (a << 24) | (pre(s[0]) << 16) | (pre(s[1]) << 8) | pre(s[2]);
        }
    }
    // Cairo has to be told that the pixels were written behind its back.
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Copies the source rectangle src of surface onto dst, stretched; the edge
// pixels of src are repeated outward so neighbouring cells never bleed in.
void Blit(cairo_t* cr, cairo_surface_t* surface, const Rect& src, const Rect& dst, double alpha) {
    // This also keeps the scale below from dividing by zero; NineGrid relies on it for cells
    // without width or height.
    if (src.Empty() || dst.Empty()) return;
    cairo_surface_t* part = cairo_surface_create_for_rectangle(surface, src.left, src.top, src.Width(), src.Height());
    cairo_save(cr);
    // The clip is set while coordinates are still those of the destination. It bounds the paint,
    // which would otherwise spread the padded edges over everything.
    cairo_rectangle(cr, dst.left, dst.top, dst.Width(), dst.Height());
    cairo_clip(cr);
    cairo_translate(cr, dst.left, dst.top);
    cairo_scale(cr, static_cast<double>(dst.Width()) / src.Width(), static_cast<double>(dst.Height()) / src.Height());
    cairo_set_source_surface(cr, part, 0, 0);
    // The extend mode belongs to the source pattern, so it can only be set once the source is in
    // place.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    if (alpha >= 1.0) cairo_paint(cr);
    else cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_surface_destroy(part);
}

// density: source pixels per destination pixel of the corners.
void NineGrid(cairo_t* cr, cairo_surface_t* surface, const Rect& s, const Rect& d, Rect c, double alpha, int density) {
    // Corners larger than the destination shrink to fit.
    c.left = std::min(c.left, d.Width());
    // The left and top corners are served first: with corners of 8 and 8 in a width of 10, the
    // left keeps 8 and the right gets 2. The source corners below use the same reduced numbers, so
    // a corner is cropped and not squeezed.
    c.right = std::min(c.right, d.Width() - c.left);
    c.top = std::min(c.top, d.Height());
    c.bottom = std::min(c.bottom, d.Height() - c.top);
    const int k = density;
    // Four cut positions per axis bound three cells. Only source positions are multiplied by the
    // density, so a corner of 5 reads 10 pixels of a double-density image and still covers 5.
    const int sx[4] = {s.left, s.left + c.left * k, s.right - c.right * k, s.right};
    const int sy[4] = {s.top, s.top + c.top * k, s.bottom - c.bottom * k, s.bottom};
    const int dx[4] = {d.left, d.left + c.left, d.right - c.right, d.right};
    const int dy[4] = {d.top, d.top + c.top, d.bottom - c.bottom, d.bottom};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            Blit(cr, surface, {sx[col], sy[row], sx[col + 1], sy[row + 1]},
                 {dx[col], dy[row], dx[col + 1], dy[row + 1]}, alpha);
        }
    }
}

}  // namespace

// Measures how long a horizontal step of one becomes, so a rotation does not change the result. A
// length of 1 on a surface with scale 2 gives max(1, 2) = 2.
double DevicePixelsPerPixel(cairo_t* cr) {
    double dx = 1, dy = 0;
    cairo_user_to_device_distance(cr, &dx, &dy);
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
    // Whether the distance already holds the surface's scale depends on the
    // surface; where it does not, the product is the answer.
    // Not std::hypot: glibc 2.35 gave it a new symbol version, and the
    // release runs on 2.34.
    const double ctm = std::sqrt(dx * dx + dy * dy);
    return std::max(ctm, ctm * sx);
}

ImagePainter::ImagePainter(toolkit::ImageCache& images) : images_(images) {}

ImagePainter::~ImagePainter() {
    for (auto& [key, entry] : surfaces_) {
        cairo_surface_destroy(entry.surface);
        if (entry.highContrast != nullptr) cairo_surface_destroy(entry.highContrast);
    }
}

// Frees the surfaces of images that no longer exist. It runs only when SurfaceOf misses, so such
// surfaces can stay until the next new image is drawn.
void ImagePainter::DropForgotten() {
    for (auto it = surfaces_.begin(); it != surfaces_.end();) {
        if (!it->second.image.expired()) {
            ++it;
            continue;
        }
        cairo_surface_destroy(it->second.surface);
        if (it->second.highContrast != nullptr) cairo_surface_destroy(it->second.highContrast);
        it = surfaces_.erase(it);
    }
}

// The surface returned still belongs to the entry and must not be destroyed by the caller.
cairo_surface_t* ImagePainter::SurfaceOf(const std::shared_ptr<const toolkit::Image>& image, bool highContrast) {
    // An entry whose image still lives is this image's: no two live
    // images share an address. An expired one is a forgotten image's.
    auto it = surfaces_.find(image.get());
    if (it == surfaces_.end() || it->second.image.expired()) {
        // Has to come before the insertion: it frees an expired entry at this same address, whose
        // surfaces would leak if it were simply overwritten.
        DropForgotten();
        it = surfaces_.insert_or_assign(image.get(), Entry{image, SurfaceFromPixbuf(image->Pixbuf())}).first;
    }
    Entry& entry = it->second;
    if (!highContrast) return entry.surface;
    if (entry.highContrast == nullptr) entry.highContrast = HighContrastCopy(entry.surface);
    return entry.highContrast;
}

std::shared_ptr<const toolkit::Image> ImagePainter::HighDensity(std::string_view file, toolkit::Color mask) {
    const size_t dot = file.rfind('.');
    if (dot == std::string_view::npos || file.substr(dot) != ".png") return nullptr;
    std::string name = std::string(file.substr(0, dot)) + "@2x.png";
    if (withoutHighDensity_.count(name) != 0) return nullptr;
    std::shared_ptr<const toolkit::Image> image = images_.Get(name, mask);
    if (!image) withoutHighDensity_.insert(std::move(name));
    return image;
}

// Gives the plain image's size even where Draw would use the double-density one, so sizes do not
// depend on the screen.
std::optional<toolkit::Size> ImagePainter::SizeOf(std::string_view file) {
    std::shared_ptr<const toolkit::Image> image = images_.Get(file);
    if (!image) return std::nullopt;
    return toolkit::Size{image->Width(), image->Height()};
}

// False means that there was no image to draw. True does not promise visible pixels, as an empty
// source or destination is skipped silently.
bool ImagePainter::Draw(cairo_t* cr, const Rect& rect, std::string_view descriptor, bool highContrast) {
    toolkit::ImageDescriptor d = toolkit::ParseImageDescriptor(descriptor);
    if (d.Empty()) return false;
    std::shared_ptr<const toolkit::Image> image = images_.Get(d.file, d.mask);
    if (!image) return false;
    // Source rectangles and corners are in the plain image's pixels; the
    // double-density one has twice as many.
    int density = 1;
    if (DevicePixelsPerPixel(cr) >= 2) {
        auto sharp = HighDensity(d.file, d.mask);
        // Anything but exactly twice the size would put source rectangles and corners in the wrong
        // place, so the plain image is kept then.
        if (sharp && sharp->Width() == 2 * image->Width() && sharp->Height() == 2 * image->Height()) {
            image = std::move(sharp);
            density = 2;
        }
    }
    cairo_surface_t* surface = SurfaceOf(image, highContrast);
    Rect whole{0, 0, image->Width() / density, image->Height() / density};
    // Clipping is done in plain pixels and scaled afterwards. For a 40x20 double-density image,
    // whole is 20x10; a source from 10 to 30 across is cut to 10 to 20 and then reads pixels 20 to
    // 40.
    Rect src = d.source ? d.source->Intersect(whole) : whole;
    src = {src.left * density, src.top * density, src.right * density, src.bottom * density};
    // dest is moved to the rectangle but not clipped to it.
    Rect dst = d.dest ? d.dest->Offset(rect.left, rect.top) : rect;
    double alpha = std::clamp(d.fade, 0, 255) / 255.0;
    const Rect& c = d.corner;
    if (c.left + c.top + c.right + c.bottom > 0) NineGrid(cr, surface, src, dst, c, alpha, density);
    else Blit(cr, surface, src, dst, alpha);
    return true;
}

}  // namespace render

#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "toolkit/Geometry.h"
#include "toolkit/ImageCache.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace render {

// Device pixels per window pixel where cr draws: its transformation's and
// its surface's scale (a window on a scaled screen) together.
double DevicePixelsPerPixel(cairo_t* cr);

// Draws the images of image attributes with cairo: the part named by
// "source" (default: all), into "dest" relative to the rectangle (default:
// all of it), with a "corner" nine-grid whose corners keep their size and
// whose edges stretch along one axis only, a "mask" colour made transparent
// and "fade" as alpha. Where the context draws two or more device pixels
// per window pixel, an image "name@2x.png" beside "name.png" is drawn
// instead, at half its size. Window thread only.
class ImagePainter {
public:
    explicit ImagePainter(toolkit::ImageCache& images);
    ~ImagePainter();
    ImagePainter(const ImagePainter&) = delete;
    ImagePainter& operator=(const ImagePainter&) = delete;

    // highContrast: the image of a control, drawn darkened where it is too
    // faint against white (HighContrastCopy).
    bool Draw(cairo_t* cr, const toolkit::Rect& rect, std::string_view descriptor, bool highContrast = false);
    std::optional<toolkit::Size> SizeOf(std::string_view file);
    size_t SurfaceCount() const { return surfaces_.size(); }

private:
    cairo_surface_t* SurfaceOf(const std::shared_ptr<const toolkit::Image>& image, bool highContrast);
    // The double-density image of file, or null (remembered).
    std::shared_ptr<const toolkit::Image> HighDensity(std::string_view file, toolkit::Color mask);

    toolkit::ImageCache& images_;
    // A surface lives as long as the cache keeps its image: an image the
    // cache forgot (an animation's frame) takes its surface with it.
    struct Entry {
        std::weak_ptr<const toolkit::Image> image;
        cairo_surface_t* surface;
        cairo_surface_t* highContrast = nullptr;  // made when first asked for
    };
    void DropForgotten();
    std::map<const toolkit::Image*, Entry> surfaces_;
    std::set<std::string, std::less<>> withoutHighDensity_;
};

}  // namespace render

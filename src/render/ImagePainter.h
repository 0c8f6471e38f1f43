#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "toolkit/Geometry.h"
#include "toolkit/ImageCache.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace render {

// Draws the images of image attributes with cairo: the part named by
// "source" (default: all), into "dest" relative to the rectangle (default:
// all of it), with a "corner" nine-grid whose corners keep their size and
// whose edges stretch along one axis only, a "mask" colour made transparent
// and "fade" as alpha. Window thread only.
class ImagePainter {
public:
    explicit ImagePainter(toolkit::ImageCache& images);
    ~ImagePainter();
    ImagePainter(const ImagePainter&) = delete;
    ImagePainter& operator=(const ImagePainter&) = delete;

    bool Draw(cairo_t* cr, const toolkit::Rect& rect, std::string_view descriptor);
    std::optional<toolkit::Size> SizeOf(std::string_view file);
    size_t SurfaceCount() const { return surfaces_.size(); }

private:
    cairo_surface_t* SurfaceOf(const std::shared_ptr<const toolkit::Image>& image);

    toolkit::ImageCache& images_;
    // A surface lives as long as the cache keeps its image: an image the
    // cache forgot (an animation's frame) takes its surface with it.
    struct Entry {
        std::weak_ptr<const toolkit::Image> image;
        cairo_surface_t* surface;
    };
    void DropForgotten();
    std::map<const toolkit::Image*, Entry> surfaces_;
};

}  // namespace render

#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/Geometry.h"

namespace toolkit {

// An image attribute of a layout: either a plain path ("skin\logo.png") or
// the modifier form "file='skin\bar.png' source='0,0,20,20' corner='2,2,2,2'".
struct ImageDescriptor {
    std::string file;            // as written; resolve with NormalizeSkinPath
    std::optional<Rect> source;  // part of the image to draw
    std::optional<Rect> dest;    // where to draw, relative to the control
    Rect corner;                 // nine-grid borders that are not stretched
    Color mask = 0;              // colour drawn transparent (bitmaps)
    int fade = 255;
    bool hole = false;  // nine-grid centre left out
    bool xtiled = false, ytiled = false;

    bool Empty() const { return file.empty(); }
};

ImageDescriptor ParseImageDescriptor(std::string_view text);

}  // namespace toolkit

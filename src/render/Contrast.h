#pragma once
#include "toolkit/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace render {

// The colour most of an image surface's pixels in the device rectangle
// have (straight ARGB, what is not opaque seen over white): what lies
// behind a text or control about to be drawn there. White for an empty
// rectangle.
toolkit::Color DominantColor(cairo_surface_t* image, const toolkit::Rect& device);

// A copy of an image surface for high contrast: every visible pixel that
// stands out from white but less than text needs is darkened along its hue
// until it does. Pixels that hardly differ from white stay (surfaces).
cairo_surface_t* HighContrastCopy(cairo_surface_t* image);

// Whether a colour, seen over what is behind, is meant to be seen against
// it: what barely differs is a surface of the same kind (a panel on a
// panel) and is left as it is.
bool StandsOut(toolkit::Color seen, toolkit::Color behind);

}  // namespace render

#pragma once
#include <cairo.h>

#include <string>

#include "render/OffscreenRenderer.h"

namespace render {

// How far a rendered picture may stray from its reference. A pixel differs
// when one channel (alpha included) moves by more than channelTolerance;
// the pictures match when at most maxDifferingShare of the pixels differ.
// 32 levels absorb the edge coverage a hinting change moves; 0.02% (about 75
// pixels of the main window) lets a few glyph pixels turn over, but not the
// edges of a control moved by a pixel or two, nor a recoloured area.
struct ImageTolerance {
    int channelTolerance = 32;
    double maxDifferingShare = 0.0002;
};

struct ImageComparison {
    bool sameSize = false;
    long differing = 0;  // pixels beyond the channel tolerance
    long total = 0;
    int largestDelta = 0;  // largest channel difference seen
    bool matches = false;
};

// Compares two image surfaces (any cairo image format, read as ARGB32).
ImageComparison CompareImages(cairo_surface_t* rendered, cairo_surface_t* reference,
                              const ImageTolerance& tolerance = {});

// The reference faded to a quarter, with every differing pixel in opaque red
// (and the whole of the larger size when the sizes differ).
Surface DifferenceImage(cairo_surface_t* rendered, cairo_surface_t* reference, const ImageTolerance& tolerance = {});

// A PNG file as an ARGB32 surface; null when it cannot be read.
Surface ReadPng(const std::string& path);

}  // namespace render

#pragma once
#include "toolkit/Geometry.h"

namespace toolkit {

// Colour contrast as the web's accessibility guidelines measure it: the
// relative luminance of sRGB colours and the ratio (1 to 21) between two.
// Colours are ARGB; the alpha is ignored unless stated.
double RelativeLuminance(Color color);
double ContrastRatio(Color a, Color b);
// The colour as seen when drawn over an opaque background.
Color Over(Color color, Color background);
// The colour moved along its own hue, towards black or white, until it
// reaches ratio against background: towards the side that can reach it,
// preferring the side it already leans to. Opaque.
Color WithContrast(Color color, Color background, double ratio);

// The least ratio readable text needs, and what we aim for when adjusting,
// so that anti-aliased edges still measure above it.
constexpr double kTextContrast = 4.5;
constexpr double kAimedContrast = 5.0;

}  // namespace toolkit

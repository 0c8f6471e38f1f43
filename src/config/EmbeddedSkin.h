#pragma once
#include <cstddef>
#include <string>

namespace config {

// The sample skin zipped from res/skin at build time, linked into tests and
// fuzz targets (the program reads its skin from its brand, see Brand.h).
const unsigned char* EmbeddedSkinData();
size_t EmbeddedSkinSize();

}  // namespace config

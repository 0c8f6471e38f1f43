#pragma once

#include <string>

namespace simsvc {

// A valid RGB PNG of the given size, coloured by `index` (uncompressed deflate,
// so no compression library is needed).
std::string MakeBannerPng(int index, int width = 480, int height = 160);

}  // namespace simsvc

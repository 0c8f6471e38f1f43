#pragma once

#include <cstdint>
#include <string>

namespace simsvc {

// A valid RGB PNG of the given size, coloured by `index` (uncompressed deflate,
// so no compression library is needed). A claimed width or height other than
// 0 goes into the header instead of the real one (the pixel data stays that of
// the real size): a picture that lies about its dimensions.
std::string MakeBannerPng(int index, int width = 480, int height = 160, uint32_t claimedWidth = 0,
                          uint32_t claimedHeight = 0);

}  // namespace simsvc

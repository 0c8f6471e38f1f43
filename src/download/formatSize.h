#pragma once
#include <cstdint>
#include <string>

namespace FuntionImpl {

// "1G512M..." style: the count of each unit above the next one, strictly
// greater comparisons (exactly 1024 bytes give "1024B").
std::string formatSizeParts(int64_t bytes);
// Largest unit with a two-decimal fraction of the next smaller one:
// 0 -> "0.00B", 1536 -> "1.5K", 1048576 -> "1024K", negative -> "0.00B".
std::string formatSize(int64_t bytes);

}  // namespace FuntionImpl

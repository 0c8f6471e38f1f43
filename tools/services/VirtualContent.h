#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

// Bytes of a virtual file: byte k is byte (k % 8) (little-endian) of a
// SplitMix64 value of (seed, k / 8). Pure and thread-safe, so any range can
// be produced on its own and the tests compute the same bytes locally.
void VirtualFill(uint64_t seed, uint64_t offset, uint8_t* buf, size_t len);

}  // namespace sim

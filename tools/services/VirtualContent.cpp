/*
 * Computes file content from seed and position, so no bytes are stored and reads may come in any
 * order. VirtualFill splits a range into a partial first word, whole words and a partial last one,
 * each made by Word and laid out by StoreLe.
 */
#include "VirtualContent.h"

#include <cstring>

namespace sim {
namespace {

inline uint64_t Word(uint64_t seed, uint64_t index) {
    uint64_t z = seed + (index + 1) * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

inline void StoreLe(uint64_t v, uint8_t* out) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void VirtualFill(uint64_t seed, uint64_t offset, uint8_t* buf, size_t len) {
    uint8_t word[8];
    // Leading partial word.
    uint64_t index = offset / 8;
    size_t skip = static_cast<size_t>(offset % 8);
    // Offset 13 with length 20 gives index 1 and skip 5: 3 bytes here, 16 in the loop, 1 at the
    // end.
    if (skip != 0 && len > 0) {
        StoreLe(Word(seed, index), word);
        size_t n = 8 - skip < len ? 8 - skip : len;
        std::memcpy(buf, word + skip, n);
        buf += n;
        len -= n;
        ++index;
    }
    while (len >= 8) {
        StoreLe(Word(seed, index), buf);
        buf += 8;
        len -= 8;
        ++index;
    }
    if (len > 0) {
        StoreLe(Word(seed, index), word);
        std::memcpy(buf, word, len);
    }
}

}  // namespace sim

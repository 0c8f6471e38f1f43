#pragma once
#include <cstdint>

namespace toolkit {

// Colours are ARGB as written in layouts ("#FF8BD06B"); 0 means "not set".
using Color = uint32_t;

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

struct Size {
    int cx = 0, cy = 0;
    bool operator==(const Size&) const = default;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

}  // namespace toolkit

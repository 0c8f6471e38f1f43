#pragma once
#include <cstdint>

namespace toolkit {

// Colours are ARGB as written in layouts ("#FF8BD06B"); 0 means "not set".
using Color = uint32_t;

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Sub-pixel coordinates for custom drawing (the marks use x.5 and x.08).
struct PointF {
    double x = 0, y = 0;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    // Shrunk by the margins of m on each side (an inset, a text padding).
    Rect Deflated(const Rect& m) const { return {left + m.left, top + m.top, right - m.right, bottom - m.bottom}; }
    Rect Inflated(const Rect& m) const { return {left - m.left, top - m.top, right + m.right, bottom + m.bottom}; }
    // The least rectangle holding both; an empty one adds nothing.
    Rect Union(const Rect& o) const {
        if (o.Empty()) return *this;
        if (Empty()) return o;
        return {left < o.left ? left : o.left, top < o.top ? top : o.top, right > o.right ? right : o.right,
                bottom > o.bottom ? bottom : o.bottom};
    }
    Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    Rect Intersect(const Rect& o) const {
        Rect r{left > o.left ? left : o.left, top > o.top ? top : o.top, right < o.right ? right : o.right,
               bottom < o.bottom ? bottom : o.bottom};
        if (r.Empty()) return {};
        return r;
    }
    bool operator==(const Rect&) const = default;
};

struct Size {
    int cx = 0, cy = 0;
    bool operator==(const Size&) const = default;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

}  // namespace toolkit

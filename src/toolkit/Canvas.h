#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/Geometry.h"

namespace toolkit {

enum class LineCap { Flat, Square, Round };
enum class LineJoin { Miter, Round, Bevel };

// How a text run is set inside its rectangle.
struct TextFormat {
    int font = -1;  // font id of the window's table; -1 = default font
    Color color = 0xFF000000;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Center;
    bool wordBreak = false;
    bool endEllipsis = false;
    bool markup = false;  // the text carries rich-text markup
};

// What a control may draw on, in window pixels (the back end scales).
// Colours are ARGB; an alpha below 0xFF blends. Every call is clipped to
// the clip of the control being painted.
class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void FillRect(const Rect& rect, Color color) = 0;
    // The corner size ("borderround", "colorround") is the corner radius,
    // capped at half the shorter side: 23 on a 46-high button is a pill.
    virtual void FillRoundRect(const Rect& rect, Size round, Color color) = 0;
    virtual void StrokeRoundRect(const Rect& rect, Size round, int width, Color color) = 0;
    // Per-side border widths drawn inside rect.
    virtual void DrawBorders(const Rect& rect, const Rect& widths, Color color) = 0;
    // An image attribute (plain path or "file='..' source='..' corner='..'
    // dest='..' mask='..'") drawn into rect; false when it cannot be loaded.
    virtual bool DrawImage(const Rect& rect, std::string_view descriptor) = 0;
    // Pixel size of an image of the skin (or of a file when it begins with
    // "/"), or nothing.
    virtual std::optional<Size> ImageSize(std::string_view file) = 0;
    virtual void DrawPolyline(std::span<const PointF> points, double width, Color color, LineCap cap,
                              LineJoin join) = 0;
    virtual void DrawText(const Rect& rect, const std::string& text, const TextFormat& format) = 0;
    // Nested clipping; every Push has its Pop.
    virtual void PushClip(const Rect& rect) = 0;
    virtual void PopClip() = 0;
};

}  // namespace toolkit

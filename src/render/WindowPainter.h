#pragma once
#include "render/CairoCanvas.h"
#include "render/ControlText.h"
#include "toolkit/WindowBase.h"

namespace render {

// Paints a window's control tree: per control its background colour (or
// the state colour of a button), background image, state image (normal,
// hot, pushed, focused, disabled, selected), progress fill, text, border,
// then the control's own PaintOver and, for keyboard focus, a ring;
// children are clipped to their parent.
// Offscreen rendering and the screen use this same code.
class WindowPainter {
public:
    WindowPainter(ImagePainter& images, const TextEngine& text) : images_(images), text_(text) {}

    // The window must be laid out (WindowBase::EnsureLayout).
    void Paint(cairo_t* cr, toolkit::WindowBase& window);

private:
    void PaintControl(CairoCanvas& canvas, const toolkit::WindowBase& window, toolkit::Control& control,
                      const toolkit::Rect& clip);
    void PaintBackground(CairoCanvas& canvas, toolkit::Control& control, ControlState state);
    void PaintText(CairoCanvas& canvas, toolkit::Control& control, ControlState state);
    void PaintBorder(CairoCanvas& canvas, toolkit::Control& control);
    void PaintFocusRing(CairoCanvas& canvas, toolkit::Control& control);

    ImagePainter& images_;
    const TextEngine& text_;
};

}  // namespace render

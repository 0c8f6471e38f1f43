#pragma once
#include "render/CairoCanvas.h"
#include "render/ControlText.h"
#include "toolkit/WindowBase.h"

namespace render {

// Paints a window's control tree: per control its background colour (or
// the state colour of a button), background image, state image (normal,
// hot, pushed, focused, disabled, selected), progress fill, text, border,
// then the control's own PaintOver; children are clipped to their parent.
// Last comes the ring of the keyboard's focus, outside the control and its
// text (around the link alone for a focused link), following the
// control's rounding.
// Offscreen rendering and the screen use this same code.
class WindowPainter {
public:
    WindowPainter(ImagePainter& images, const TextEngine& text) : images_(images), text_(text) {}

    // The window must be laid out (WindowBase::EnsureLayout).
    void Paint(cairo_t* cr, toolkit::WindowBase& window);
    // The desktop asks for high contrast: the window is painted on an image
    // of its own, each colour checked against what lies beneath it
    // (CairoCanvas::SetHighContrast).
    void SetHighContrast(bool on) { highContrast_ = on; }
    bool HighContrast() const { return highContrast_; }

private:
    void PaintTree(cairo_t* cr, cairo_surface_t* contrastTarget, toolkit::WindowBase& window);
    void PaintControl(CairoCanvas& canvas, const toolkit::WindowBase& window, toolkit::Control& control,
                      const toolkit::Rect& clip);
    void PaintBackground(CairoCanvas& canvas, toolkit::Control& control, ControlState state);
    void PaintText(CairoCanvas& canvas, toolkit::Control& control, ControlState state);
    void PaintBorder(CairoCanvas& canvas, toolkit::Control& control);
    void PaintFocusRing(CairoCanvas& canvas, const toolkit::WindowBase& window);
    // The box the text of c takes as painted, or an empty one.
    toolkit::Rect TextExtent(const toolkit::Control& c) const;

    ImagePainter& images_;
    const TextEngine& text_;
    bool highContrast_ = false;
};

}  // namespace render

#pragma once
#include <optional>
#include <string>

#include "render/TextEngine.h"
#include "toolkit/Control.h"

namespace render {

// The interaction state a control is painted in.
struct ControlState {
    bool hot = false, pushed = false, focused = false;
};

// What a control shows as text and where: its text (a list's selected
// item), the format from its attributes and state, and the box inside its
// text padding (a rich edit's inset).
struct ControlText {
    std::string text;
    toolkit::TextFormat format;
    toolkit::Rect box;
};

// Nothing for controls that show no text.
std::optional<ControlText> TextOf(const toolkit::Control& control, ControlState state);
// The window's fonts and link colours, and the hovered link when it is in
// this control.
TextContext TextContextOf(const toolkit::Control& control);

}  // namespace render

#pragma once
#include <atk/atk.h>

namespace toolkit {
class Control;
}

namespace gtkui {

class ScreenWindow;

// One drawn control, or one part of it (a link of a text, an item of a list).
struct ControlAccessible {
    AtkObject parent;
    ScreenWindow* window;
    toolkit::Control* control;  // null once the control is gone
    int part;                   // -1: the control; else the link or item index
};

// AtkText over what a control shows: a label's or text's words without
// markup, an entry's content, a link's words. Read only; offsets count
// characters.
void InitAccessibleText(gpointer iface, gpointer data);

}  // namespace gtkui

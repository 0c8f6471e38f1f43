#pragma once
#include <vector>

typedef struct _AtkObject AtkObject;
typedef struct _GtkWidget GtkWidget;

namespace toolkit {
class Control;
}

namespace gtkui {

class ScreenWindow;

// A hand-drawn window is invisible to screen readers unless described:
// the drawing surface's accessible lists every shown control that matters
// (buttons, check boxes and options, links inside texts, lists with their
// items, the entry, the progress bar with its value, labels) with its role,
// name and states. Objects are made afresh after the tree changes; an
// object whose control is gone answers as defunct.
class Accessibility {
public:
    explicit Accessibility(ScreenWindow& window) : window_(window) {}
    ~Accessibility();

    // A drawing area whose accessible is this window's description.
    static GtkWidget* NewSurface(ScreenWindow& window);
    int ChildCount();
    AtkObject* Child(int index);  // not a new reference
    // The tree may have changed: the list is made again when next asked
    // for; objects of controls still shown are kept.
    void Invalidate() { built_ = false; }
    // The control and its descendants are going: their objects turn defunct.
    void Forget(const toolkit::Control* control);
    // Tells listeners of a progress bar's new value.
    void ValueChanged(const toolkit::Control* control);

private:
    void Build();
    void Release(AtkObject* child);

    ScreenWindow& window_;
    std::vector<AtkObject*> children_;
    bool built_ = false;
};

}  // namespace gtkui

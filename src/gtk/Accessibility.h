#pragma once
#include <map>
#include <utility>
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
// (buttons, check boxes and options, texts with their links, lists with
// their items, the entry, the progress bar with its value, named images)
// with its role, name, states, relations and text. Objects are made afresh
// after the tree changes; an object whose control is gone answers as
// defunct. After each change of the window (a repaint asked for) the
// differences are announced: states (checked, focused), the children of a
// page switched to, and the progress value.
class Accessibility {
public:
    explicit Accessibility(ScreenWindow& window) : window_(window) {}
    ~Accessibility();

    // A drawing area whose accessible is this window's description.
    static GtkWidget* NewSurface(ScreenWindow& window);
    int ChildCount();
    AtkObject* Child(int index);  // not a new reference
    // The object of a shown control, or null; not a new reference.
    AtkObject* ObjectOf(const toolkit::Control* control);
    // The object of a link or item of a control's object; made once, not a
    // new reference.
    AtkObject* Part(AtkObject* owner, int part);
    // The tree may have changed: the list is made again when next asked
    // for; objects of controls still shown are kept.
    void Invalidate();
    // Something shown changed: the differences are announced when the
    // loop is next idle.
    void Changed();
    // The control and its descendants are going: their objects turn defunct.
    void Forget(const toolkit::Control* control);
    // Tells listeners of a progress bar's new value.
    void ValueChanged(const toolkit::Control* control);
    // The window is shown: an owned window (a message box, the waiting
    // window) is a dialog described by its texts.
    void Shown(bool owned);
    // GTK's entry standing over edit takes the edit's name and label.
    void DescribeEntry(GtkWidget* entry, const toolkit::Control& edit);

private:
    void Build();
    void Release(AtkObject* child);
    void Announce();
    static int Idle(void* self);

    ScreenWindow& window_;
    std::vector<AtkObject*> children_;
    std::map<std::pair<const toolkit::Control*, int>, AtkObject*> parts_;
    AtkObject* focused_ = nullptr;  // the object last announced as focused
    unsigned idle_ = 0;
    bool built_ = false;
};

}  // namespace gtkui

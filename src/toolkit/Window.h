#pragma once
#include <string_view>

#include "toolkit/Control.h"
#include "toolkit/LayoutDocument.h"
#include "toolkit/TimerTarget.h"
#include "toolkit/WindowHandler.h"
#include "toolkit/WindowView.h"

namespace toolkit {

// What a window is doing, as far as its commands go.
struct WindowState {
    int width = 0, height = 0;
    bool shown = false;
    bool minimized = false;
    bool centered = false;
    bool enabled = true;  // takes input (false while it owns a modal box)
    bool closeRequested = false;
    bool closed = false;  // destroyed; timers and messages are dropped
    int result = 0;       // the result of the close request that closed it
};

// A window of a back end (headless or drawn): the controllers' view plus
// what the toolkit's own code needs. Lives on the window thread.
class Window : public WindowView {
public:
    virtual Control* Root() const = 0;
    // First control of that name in tree order, or null.
    virtual Control* Find(std::string_view name) const = 0;
    virtual const LayoutDocument& Document() const = 0;
    // The handler must outlive the window or be replaced first; null = none.
    virtual void SetHandler(WindowHandler* handler) = 0;
    virtual WindowState State() const = 0;
    virtual bool IsClosed() const = 0;
    // Undoes a minimise.
    virtual void RestoreWindow() = 0;
    // Whether the window takes input.
    virtual void EnableWindow(bool enabled) = 0;
    // Keeps this window above its owner (a modal box); null = none.
    virtual void SetOwner(Window* /*owner*/) {}
    // Gives the named control the keyboard's focus, shown, so that Enter and
    // Space press it; nothing when it cannot take the focus.
    virtual void FocusControl(const std::string& /*name*/) {}
    // The name assistive technologies read for a control that shows no text
    // of its own (a picture button, the progress bar); a name that is no
    // control names a group of options, and "%1" and "%2" in the text become
    // an option's place in its shown group and the group's size.
    virtual void SetAccessibleName(const std::string& /*name*/, const std::string& /*text*/) {}

    // Periodic timers delivered to a target instead of the handler; ids are
    // per target. Controls stop theirs when they are destroyed.
    virtual void StartTargetTimer(TimerTarget* target, int id, int ms) = 0;
    virtual void StopTargetTimer(TimerTarget* target, int id) = 0;
    virtual void StopTargetTimers(TimerTarget* target) = 0;

    // Adds a font to the window's table and returns its id; an identical
    // font already there is reused.
    virtual int AddFont(const FontSpec& font) = 0;
    // Asks for a repaint after changes the window cannot see (custom drawing).
    virtual void Invalidate() {}
    // A control's subtree needs placing again before the next paint or hit test.
    virtual void InvalidateLayout() {}
    // Runs the pending layout pass now (a no-op while one runs).
    virtual void UpdateLayout() {}
    // The control and its descendants are about to be destroyed: input
    // state that points at them is dropped.
    virtual void ForgetControl(const Control* /*control*/) {}
};

}  // namespace toolkit

#pragma once
#include <string>
#include <vector>

#include "toolkit/Window.h"

namespace toolkit {

class Combo;
class Edit;
class TextMeasurer;

enum class Key { Tab, Enter, Space, Escape };

// The control operations of WindowView over a loaded control tree, shared by
// every back end; window commands, timers and messages are the back end's.
// Setters change state only: they raise no notifications.
class WindowBase : public Window {
public:
    explicit WindowBase(LayoutDocument document, WindowHandler* handler = nullptr);
    ~WindowBase() override;

    Control* Root() const override { return document_.root.get(); }
    Control* Find(std::string_view name) const override;
    const LayoutDocument& Document() const override { return document_; }

    bool HasControl(const std::string& name) const override;
    std::string GetText(const std::string& name) const override;
    void SetText(const std::string& name, const std::string& text) override;
    // The control's own flag: a control under a hidden parent or on a page
    // that is not selected still answers true (see Control::IsShownInTree).
    bool IsVisible(const std::string& name) const override;
    void SetVisible(const std::string& name, bool visible) override;
    bool IsEnabled(const std::string& name) const override;
    void SetEnabled(const std::string& name, bool enabled) override;
    int GetSelectedPage(const std::string& tab) const override;
    void SelectPage(const std::string& tab, int index) override;
    int GetProgressValue(const std::string& name) const override;
    void SetProgressValue(const std::string& name, int value) override;
    bool IsSelected(const std::string& name) const override;
    // Selecting an option of a group clears the other options of that group.
    void SetSelected(const std::string& name, bool selected) override;
    std::string GetGroup(const std::string& name) const override;
    int GetChildCount(const std::string& container) const override;
    std::string GetChildName(const std::string& container, int index) const override;
    std::string GetChildUserData(const std::string& container, int index) const override;
    void RemoveChildAt(const std::string& container, int index) override;
    std::string GetUserData(const std::string& name) const override;
    int GetSelectedIndex(const std::string& list) const override;
    void SelectItem(const std::string& list, int index) override;
    int GetFixedHeight(const std::string& name) const override;
    void SetFixedHeight(const std::string& name, int height) override;
    Rect GetInset(const std::string& name) const override;
    void SetInset(const std::string& name, const Rect& inset) override;
    int AddFont(const FontSpec& font) override;

    void SetHandler(WindowHandler* handler) override { handler_ = handler; }

    // Layout. The measurer (owned by the caller) sizes text-sized controls
    // and finds links; null = none.
    void SetTextMeasurer(const TextMeasurer* measurer);
    const TextMeasurer* Measurer() const { return measurer_; }
    // Places what changed since the last pass into the window's client
    // area; returns how many subtrees were placed (0 = nothing to do).
    int EnsureLayout();
    void InvalidateLayout() override { layoutPending_ = true; }
    void UpdateLayout() override { EnsureLayout(); }
    void ForgetControl(const Control* control) override;

    // Input as the pointer and keyboard deliver it, in window pixels. Both
    // back ends feed these; the notifications follow from them.
    // The topmost shown control under p that takes the mouse, or null.
    Control* HitTest(Point p);
    void MouseMove(Point p);
    void MouseDown(Point p);
    void MouseUp(Point p);
    void MouseLeave();
    // Tab (shift: backwards) moves the focus among buttons, options, lists,
    // edits and the links of texts; Enter and Space press the focused
    // button, Enter opens the focused link; Escape presses "closebtn". False
    // when the key did nothing.
    bool KeyPress(Key key, bool shift = false);
    void FocusControl(const std::string& name) override;
    void SetAccessibleName(const std::string& name, const std::string& text) override;

    Control* HotControl() const { return hot_; }
    Control* PushedControl() const { return pushed_; }
    Control* FocusedControl() const { return focus_; }
    // The link of the focused text that has the focus; -1 when the focus is
    // on a control itself.
    int FocusedLink() const { return focus_ != nullptr ? focusLink_ : -1; }
    // The focus came from the keyboard, so it is shown (a ring); a press
    // with the pointer hides it again.
    bool FocusVisible() const { return focusVisible_ && focus_ != nullptr; }
    // The link under the pointer and the control that holds it; -1 / null.
    Control* LinkControl() const { return linkControl_; }
    int HoveredLink() const { return hoveredLink_; }

    // The control if a user could reach it now (window open and enabled,
    // control shown, enabled with all its ancestors, taking the mouse).
    Control* Reachable(Control* control) const;
    // What pressing a button does: "click", then for an option its new
    // selection ("selectchanged" for each option that changed, the pressed
    // one last). False for a control that is no button.
    bool Activate(Control* control);
    // What typing in an edit does: its new text, then "textchanged".
    void TypeText(Edit& edit, const std::string& text);
    // Delivers a notification to the handler as it is.
    void SendNotify(const std::string& type, const std::string& sender, int64_t wparam = 0, int64_t lparam = 0);
    void SendNotify(const std::string& type, Control* sender, int64_t wparam = 0, int64_t lparam = 0);

protected:
    // A list was pressed: a drawn back end drops down its popup.
    virtual void OnDropDown(Combo& /*combo*/) {}
    // An edit took the focus: a drawn back end puts its entry there.
    virtual void OnEditFocus(Edit& /*edit*/) {}

    // Sets an option's state and clears the rest of its group; returns the
    // options whose state changed, the given one last.
    std::vector<Control*> ApplySelection(Control* option, bool selected);
    // Back ends call this first in their destructor, so that controls dying
    // with the tree no longer reach the window.
    void DetachTree();
    // What both back ends' loops deliver: a fired timer to its target, else
    // to the handler; a posted message to the handler.
    void DispatchTimer(TimerTarget* target, int id);
    void DispatchMessage(int message, int64_t wparam);
    // The close request the loop dispatches first: the handler hears it,
    // then state says closed and hidden, with result, and true is returned
    // (the back end then stops its timers); false when already closed.
    bool DispatchFirstClose(WindowState& state, int result);

private:
    // The control that reacts to input at p: the hit control or its
    // nearest ancestor that is a button, list, edit or text with links.
    Control* InputTarget(Point p);

public:
    // The Tab stops in reading order (rows from the top, each from the
    // left), the title bar's buttons last: a control, or one link of a text.
    struct Stop {
        Control* control;
        int link;
        bool operator==(const Stop&) const = default;
    };
    std::vector<Stop> FocusOrder();

private:
    LayoutDocument document_;
    WindowHandler* handler_ = nullptr;
    const TextMeasurer* measurer_ = nullptr;
    bool layoutPending_ = true;
    bool inLayout_ = false;
    Control* hot_ = nullptr;
    Control* pushed_ = nullptr;
    Control* focus_ = nullptr;
    int focusLink_ = -1;
    Control* linkControl_ = nullptr;
    int hoveredLink_ = -1;
    bool focusVisible_ = false;
};

}  // namespace toolkit

#pragma once
#include <vector>

#include "toolkit/Window.h"

namespace toolkit {

// The control operations of WindowView over a loaded control tree, shared by
// every back end; window commands, timers and messages are the back end's.
// Setters change state only: they raise no notifications.
class WindowBase : public Window {
public:
    explicit WindowBase(LayoutDocument document);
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

protected:
    // Sets an option's state and clears the rest of its group; returns the
    // options whose state changed, the given one last.
    std::vector<Control*> ApplySelection(Control* option, bool selected);
    // Back ends call this first in their destructor, so that controls dying
    // with the tree no longer reach the window.
    void DetachTree();

private:
    LayoutDocument document_;
};

}  // namespace toolkit

#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace toolkit {

// The toolkit operations the window controllers use, addressed by control name.
// Every operation on an absent control is a no-op (getters answer empty / 0 /
// false). Only PostMessage may be called from a thread other than the window's.
class WindowView {
public:
    virtual ~WindowView() = default;

    virtual bool HasControl(const std::string& name) const = 0;

    virtual std::string GetText(const std::string& name) const = 0;
    virtual void SetText(const std::string& name, const std::string& text) = 0;

    virtual bool IsVisible(const std::string& name) const = 0;
    virtual void SetVisible(const std::string& name, bool visible) = 0;
    virtual bool IsEnabled(const std::string& name) const = 0;
    virtual void SetEnabled(const std::string& name, bool enabled) = 0;

    // Tab layouts.
    virtual int GetSelectedPage(const std::string& tab) const = 0;
    virtual void SelectPage(const std::string& tab, int index) = 0;

    // Progress bars, 0..100.
    virtual int GetProgressValue(const std::string& name) const = 0;
    virtual void SetProgressValue(const std::string& name, int value) = 0;

    // Options and check boxes.
    virtual bool IsSelected(const std::string& name) const = 0;
    virtual void SetSelected(const std::string& name, bool selected) = 0;
    virtual std::string GetGroup(const std::string& name) const = 0;

    // Container contents; children are addressed by index.
    virtual int GetChildCount(const std::string& container) const = 0;
    // Name of the child at index, or empty.
    virtual std::string GetChildName(const std::string& container, int index) const = 0;
    virtual std::string GetChildUserData(const std::string& container, int index) const = 0;
    virtual void RemoveChildAt(const std::string& container, int index) = 0;
    virtual std::string GetUserData(const std::string& name) const = 0;

    // List selection (combo boxes).
    virtual int GetSelectedIndex(const std::string& list) const = 0;
    virtual void SelectItem(const std::string& list, int index) = 0;

    virtual int GetFixedHeight(const std::string& name) const = 0;
    virtual void SetFixedHeight(const std::string& name, int height) = 0;
    struct Rect {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    virtual Rect GetInset(const std::string& name) const = 0;
    virtual void SetInset(const std::string& name, const Rect& inset) = 0;

    // Window commands.
    virtual void ResizeWindow(int height) = 0;
    virtual void CenterWindow() = 0;
    virtual void ShowWindow(bool show) = 0;
    virtual void MinimizeWindow() = 0;
    virtual void CloseWindow(int result) = 0;

    // Periodic timers; a timer keeps firing until stopped.
    virtual void StartTimer(int id, int ms) = 0;
    virtual void StopTimer(int id) = 0;

    // Queues a window message; callable from any thread.
    virtual void PostMessage(int message, int64_t wparam) = 0;
};

}  // namespace toolkit

#pragma once
#include <string>

#include "toolkit/WindowBase.h"

namespace toolkit {

class HeadlessWindowSystem;

// A window without a display. Commands are recorded in State(); timers and
// posted messages go through the system's loop; the user-action methods act
// as a person would and raise the notifications a click or a choice raises.
class HeadlessWindow final : public WindowBase {
public:
    HeadlessWindow(HeadlessWindowSystem& system, LayoutDocument document, WindowHandler* handler);
    ~HeadlessWindow() override;

    int Id() const { return id_; }

    void ResizeWindow(int height) override;
    void CenterWindow() override;
    void ShowWindow(bool show) override;
    void MinimizeWindow() override;
    // Queues a close request; the first one dispatched closes the window.
    void CloseWindow(int result) override;
    void StartTimer(int id, int ms) override;
    void StopTimer(int id) override;
    // Any thread; the window object must outlive the call.
    void PostMessage(int message, int64_t wparam) override;

    WindowState State() const override { return state_; }
    bool IsClosed() const override { return state_.closed; }
    void RestoreWindow() override { state_.minimized = false; }
    void EnableWindow(bool enabled) override { state_.enabled = enabled; }
    void StartTargetTimer(TimerTarget* target, int id, int ms) override;
    void StopTargetTimer(TimerTarget* target, int id) override;
    void StopTargetTimers(TimerTarget* target) override;
    // A timer of the handler (target null) or of a target.
    bool IsTimerRunning(int id, TimerTarget* target = nullptr) const;

    // User actions by name, for tests and console mode; the pointer and
    // keys of WindowBase reach the same notifications. Each needs an open,
    // enabled window and a control that is shown (visible, on selected
    // pages), enabled with its ancestors and takes the mouse; false when the
    // action was not possible.
    // A button's "click"; an option also changes its selection afterwards
    // ("selectchanged" for each option that changed, the clicked one last).
    bool Click(const std::string& name);
    bool Click(Control* control);
    // "link" with the link index, for a text that has that many links.
    bool ClickLink(const std::string& name, int index);
    // Picks an item of a combo: "itemselect" when the selection changed.
    bool ChooseItem(const std::string& list, int index);
    // Types text into an edit, replacing what it held: "textchanged".
    bool Type(const std::string& edit, const std::string& text);

private:
    friend class HeadlessWindowSystem;
    void DispatchClose(int result);

    HeadlessWindowSystem& system_;
    const int id_;
    WindowState state_;
};

}  // namespace toolkit

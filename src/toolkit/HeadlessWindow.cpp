#include "toolkit/HeadlessWindow.h"

#include "toolkit/Button.h"
#include "toolkit/Combo.h"
#include "toolkit/Edit.h"
#include "toolkit/HeadlessWindowSystem.h"
#include "toolkit/Markup.h"

namespace toolkit {

HeadlessWindow::HeadlessWindow(HeadlessWindowSystem& system, LayoutDocument document, WindowHandler* handler)
    : WindowBase(std::move(document), handler), system_(system), id_(system.Register(this)) {
    // Read back through Document(), since the parameter has been moved into the base class.
    state_.width = Document().window.size.cx;
    state_.height = Document().window.size.cy;
}

HeadlessWindow::~HeadlessWindow() {
    // The tree is detached while the window is still registered. Unregister then drops the id and
    // its timers, so items still queued for this window find nothing.
    DetachTree();
    system_.Unregister(id_);
}

void HeadlessWindow::ResizeWindow(int height) {
    state_.height = height;
    InvalidateLayout();
}
void HeadlessWindow::CenterWindow() { state_.centered = true; }

void HeadlessWindow::ShowWindow(bool show) {
    state_.shown = show;
    if (show) state_.minimized = false;
}

void HeadlessWindow::MinimizeWindow() { state_.minimized = true; }

void HeadlessWindow::CloseWindow(int result) {
    // Calls made before the close is dispatched each queue an item, and the first one wins:
    // CloseWindow(1) followed by CloseWindow(2) ends with result 1.
    if (state_.closed) return;
    state_.closeRequested = true;
    system_.Post(PostedQueue::Item{id_, true, 0, result});
}

// A null target marks the timer as the handler's own; DispatchTimer tells the two kinds apart by
// it.
void HeadlessWindow::StartTimer(int id, int ms) { StartTargetTimer(nullptr, id, ms); }
void HeadlessWindow::StopTimer(int id) { StopTargetTimer(nullptr, id); }

void HeadlessWindow::StartTargetTimer(TimerTarget* target, int id, int ms) {
    if (!state_.closed) system_.StartTimer(id_, target, id, ms);
}

void HeadlessWindow::StopTargetTimer(TimerTarget* target, int id) { system_.StopTimer(id_, target, id); }
void HeadlessWindow::StopTargetTimers(TimerTarget* target) { system_.StopTargetTimers(id_, target); }

void HeadlessWindow::PostMessage(int message, int64_t wparam) {
    system_.Post(PostedQueue::Item{id_, false, message, wparam});
}

bool HeadlessWindow::IsTimerRunning(int id, TimerTarget* target) const {
    return system_.IsTimerRunning(id_, target, id);
}

void HeadlessWindow::DispatchClose(int result) {
    if (DispatchFirstClose(state_, result)) system_.StopAllTimers(id_);
}

bool HeadlessWindow::Click(const std::string& name) { return Click(Find(name)); }

bool HeadlessWindow::Click(Control* control) {
    Control* c = Reachable(control);
    return c != nullptr && Activate(c);
}

bool HeadlessWindow::ClickLink(const std::string& name, int index) {
    Control* c = Reachable(Find(name));
    if (c == nullptr || index < 0 || index >= CountLinks(c->Text())) return false;
    SendNotify("link", c, index);
    return true;
}

bool HeadlessWindow::ChooseItem(const std::string& list, int index) {
    auto* combo = dynamic_cast<Combo*>(Reachable(Find(list)));
    if (combo == nullptr || index < 0 || index >= combo->ChildCount()) return false;
    // Read before SelectItem changes it, as the notification carries both the new and the old
    // index.
    int previous = combo->SelectedIndex();
    // Choosing the current item counts as done but raises no notification.
    if (previous == index) return true;
    if (!combo->SelectItem(index)) return false;
    SendNotify("itemselect", combo, index, previous);
    return true;
}

bool HeadlessWindow::Type(const std::string& name, const std::string& text) {
    auto* edit = dynamic_cast<Edit*>(Reachable(Find(name)));
    if (edit == nullptr) return false;
    TypeText(*edit, text);
    return true;
}

}  // namespace toolkit

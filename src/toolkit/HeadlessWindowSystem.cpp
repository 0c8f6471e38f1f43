#include "toolkit/HeadlessWindowSystem.h"

#include "log/Log.h"
#include "toolkit/HeadlessWindow.h"

namespace toolkit {
namespace {

// Bounds a modal loop whose condition never holds while timers keep firing.
constexpr int64_t kModalClockLimitMs = 24LL * 60 * 60 * 1000;

}  // namespace

HeadlessWindowSystem::HeadlessWindowSystem(const SkinPackage& package, platform::Clock& clock,
                                           const ControlFactory& factory)
    : package_(package), clock_(clock), factory_(factory), images_(&package) {}

HeadlessWindowSystem::~HeadlessWindowSystem() {
    if (!windows_.empty()) LOG(INFO) << " Window system ended before " << windows_.size() << " window(s)";
}

std::unique_ptr<Window> HeadlessWindowSystem::CreateWindow(std::string_view layoutPath, WindowHandler* handler) {
    return CreateHeadlessWindow(layoutPath, handler);
}

std::unique_ptr<HeadlessWindow> HeadlessWindowSystem::CreateHeadlessWindow(std::string_view layoutPath,
                                                                           WindowHandler* handler) {
    std::optional<LayoutDocument> document = Loader().Load(layoutPath);
    if (!document) return nullptr;
    return CreateWindowFromDocument(std::move(*document), handler);
}

std::unique_ptr<HeadlessWindow> HeadlessWindowSystem::CreateWindowFromDocument(LayoutDocument document,
                                                                               WindowHandler* handler) {
    if (!document.root) {
        LOG(INFO) << " Window layout has no controls";
        return nullptr;
    }
    return std::make_unique<HeadlessWindow>(*this, std::move(document), handler);
}

int HeadlessWindowSystem::Register(HeadlessWindow* window) {
    // Ids count up and are not reused, so an item queued for a destroyed window cannot reach a
    // later one.
    int id = nextWindowId_++;
    windows_[id] = window;
    return id;
}

void HeadlessWindowSystem::Unregister(int id) {
    windows_.erase(id);
    timers_.StopAll(id);
}

HeadlessWindow* HeadlessWindowSystem::Lookup(int id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second;
}

int HeadlessWindowSystem::RunPending() {
    // One item at a time, so that a modal loop opened by a handler goes on
    // with the rest in order. A pass handles as many items as were queued
    // when it began, so handlers that post again cannot keep it going.
    int calls = 0;
    size_t budget = queue_.Size();
    PostedQueue::Item item;
    // TryPop can fail before the budget is spent, because a modal loop inside a handler may have
    // emptied the queue.
    while (budget-- > 0 && queue_.TryPop(item)) {
        HeadlessWindow* window = Lookup(item.window);
        if (window == nullptr || window->IsClosed()) continue;  // gone: dropped as the system does
        if (item.close) window->DispatchClose(static_cast<int>(item.wparam));
        else window->DispatchMessage(item.message, item.wparam);
        ++calls;
    }
    // Read once after the messages, so all timers of this pass are judged against the same moment,
    // however long their handlers take.
    const int64_t now = clock_.NowMs();
    while (std::optional<TimerTable::Due> due = timers_.TakeNextDue(now)) {
        HeadlessWindow* window = Lookup(due->window);
        // No IsClosed test is needed here, as DispatchClose stops the timers of its window.
        if (window == nullptr) continue;
        window->DispatchTimer(due->target, due->id);
        ++calls;
    }
    return calls;
}

void HeadlessWindowSystem::SetRealTime(bool realTime) {
    realTime_ = realTime;
    if (realTime_) realWaitLimit_ = std::chrono::hours(24 * 365);
}

bool HeadlessWindowSystem::StepClockTo(int64_t ms) {
    int64_t now = clock_.NowMs();
    if (ms <= now) return true;
    if (realTime_) {
        // A message from another thread must not wait for a slow timer.
        queue_.WaitNonEmpty(std::chrono::milliseconds(ms - now));
        // True even if a message ended the wait early; RunModalUntil then dispatches it and looks
        // up the next due time again.
        return true;
    }
    if (stepper_) stepper_(ms - now);
    else clock_.SleepMs(ms - now);
    // A clock that stands still would keep the callers looping on the same due time, so false
    // tells them to give up.
    if (clock_.NowMs() <= now) {
        LOG(INFO) << " Window system clock does not move";
        return false;
    }
    return true;
}

void HeadlessWindowSystem::AdvanceTo(int64_t ms) {
    RunPending();
    while (true) {
        std::optional<int64_t> next = timers_.NextDue();
        // A timer due at 100 is stepped to and fired by AdvanceTo(200), while one due at 250 stays
        // pending.
        if (!next || *next > ms) break;
        if (!StepClockTo(*next)) return;
        RunPending();
    }
    if (StepClockTo(ms)) RunPending();
}

bool HeadlessWindowSystem::RunModal(const std::function<bool()>& done) {
    return RunModalUntil(done, clock_.NowMs() + kModalClockLimitMs);
}

bool HeadlessWindowSystem::RunModalUntil(const std::function<bool()>& done, int64_t untilMs) {
    while (true) {
        RunPending();
        if (done()) return true;
        // The run is ending (its main window closed, say by the product's
        // start): a box still open over it has nobody left to answer for.
        if (quitRequested_) return false;
        if (idleHook_ && idleHook_()) continue;
        if (!queue_.Empty()) continue;
        std::optional<int64_t> next = timers_.NextDue();
        if (next && *next <= untilMs) {
            if (!StepClockTo(*next)) return false;
            continue;
        }
        if (queue_.WaitNonEmpty(realWaitLimit_)) continue;
        LOG(INFO) << " Modal loop has nothing left to wait for";
        return false;
    }
}

void HeadlessWindowSystem::PostQuit(int code) {
    // The first code is kept: PostQuit(3) followed by PostQuit(5) makes Run return 3.
    if (!quitRequested_) quitCode_ = code;
    quitRequested_ = true;
}

int HeadlessWindowSystem::Run() {
    // If the loop ends without a quit request, the code returned is still the initial 0.
    RunModal([this] { return quitRequested_; });
    return quitCode_;
}

}  // namespace toolkit

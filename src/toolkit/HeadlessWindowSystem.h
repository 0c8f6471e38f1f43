#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/Clock.h"
#include "toolkit/ControlFactory.h"
#include "toolkit/ImageCache.h"
#include "toolkit/LayoutLoader.h"
#include "toolkit/PostedQueue.h"
#include "toolkit/TimerTable.h"
#include "toolkit/WindowSystem.h"

namespace toolkit {

class HeadlessWindow;

// Windows without a display: the control trees, timers and posted messages
// are real, time is the given clock's. Time moves on through the time
// stepper: by default Clock::SleepMs (real waiting); a test sets a stepper
// that advances its fake clock, so nothing waits.
class HeadlessWindowSystem final : public WindowSystem {
public:
    HeadlessWindowSystem(const SkinPackage& package, platform::Clock& clock,
                         const ControlFactory& factory = ControlFactory::Global());
    ~HeadlessWindowSystem() override;

    std::unique_ptr<Window> CreateWindow(std::string_view layoutPath, WindowHandler* handler) override;
    std::unique_ptr<HeadlessWindow> CreateHeadlessWindow(std::string_view layoutPath, WindowHandler* handler);
    // Null when the document has no controls.
    std::unique_ptr<HeadlessWindow> CreateWindowFromDocument(LayoutDocument document, WindowHandler* handler);

    // Pumps until done() holds. Time moves on to the next timer while nothing
    // else is due, up to 24 hours of clock time per call; with no timer left
    // it waits (real time, see SetRealWaitLimit) for a message from another
    // thread. False when done() never held.
    bool RunModal(const std::function<bool()>& done) override;
    // The same with a limit on clock time: timers due after untilMs are not
    // reached, so only messages from other threads can end the wait.
    bool RunModalUntil(const std::function<bool()>& done, int64_t untilMs);
    void PostQuit(int code) override;
    bool QuitRequested() const { return quitRequested_; }
    int Run() override;

    const SkinPackage& Package() const override { return package_; }
    ImageCache& Images() override { return images_; }
    LayoutLoader Loader() const { return LayoutLoader(package_, factory_); }
    platform::Clock& Clock() { return clock_; }
    // How the loop lets ms milliseconds of clock time pass.
    void SetTimeStepper(std::function<void(int64_t)> stepper) { stepper_ = std::move(stepper); }
    // Real time (the console): waits for the next timer end early when a
    // message is posted, and waits for messages without a limit.
    void SetRealTime(bool realTime);

    // Dispatches the messages posted so far, then the timers due now (each
    // at most once). Returns how many handler calls were made.
    int RunPending();
    // Moves the clock to ms, firing every timer at its due time on the way.
    void AdvanceTo(int64_t ms);
    void AdvanceBy(int64_t ms) { AdvanceTo(clock_.NowMs() + ms); }
    std::optional<int64_t> NextTimerDue() const { return timers_.NextDue(); }
    // Blocks (real time) until a message is posted or the limit passes.
    bool WaitForPosted(std::chrono::milliseconds limit) { return queue_.WaitNonEmpty(limit); }
    // How long RunModal waits for another thread when no timer is left.
    void SetRealWaitLimit(std::chrono::milliseconds limit) { realWaitLimit_ = limit; }
    // Called by modal loops when nothing is due: the simulated user. It
    // returns true when it did something.
    void SetIdleHook(std::function<bool()> hook) { idleHook_ = std::move(hook); }

private:
    friend class HeadlessWindow;

    int Register(HeadlessWindow* window);
    void Unregister(int id);
    HeadlessWindow* Lookup(int id) const;
    void StartTimer(int window, TimerTarget* target, int id, int ms) {
        timers_.Start(window, target, id, ms, clock_.NowMs());
    }
    void StopTimer(int window, TimerTarget* target, int id) { timers_.Stop(window, target, id); }
    void StopTargetTimers(int window, TimerTarget* target) { timers_.StopTarget(window, target); }
    void StopAllTimers(int window) { timers_.StopAll(window); }
    bool IsTimerRunning(int window, TimerTarget* target, int id) const { return timers_.IsRunning(window, target, id); }
    void Post(const PostedQueue::Item& item) { queue_.Push(item); }
    // Moves the clock forward to ms; false when the clock did not move.
    bool StepClockTo(int64_t ms);

    const SkinPackage& package_;
    platform::Clock& clock_;
    const ControlFactory& factory_;
    ImageCache images_;
    TimerTable timers_;
    PostedQueue queue_;
    std::map<int, HeadlessWindow*> windows_;
    int nextWindowId_ = 1;
    bool quitRequested_ = false;
    int quitCode_ = 0;
    std::function<bool()> idleHook_;
    std::function<void(int64_t)> stepper_;
    std::chrono::milliseconds realWaitLimit_{10000};
    bool realTime_ = false;
};

}  // namespace toolkit

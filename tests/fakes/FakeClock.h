#pragma once
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/Clock.h"

namespace fakes {

// Time moves only when a test advances it. SleepMs blocks until the test has
// advanced the clock far enough, so code that sleeps can be stepped exactly.
class FakeClock final : public platform::Clock {
public:
    explicit FakeClock(int64_t startMs = 1'000'000) : now_(startMs) {}
    int64_t NowMs() const override;
    std::chrono::system_clock::time_point WallNow() const override;
    void SleepMs(int64_t ms) override;
    // Ends when notified with pred() true, or when Advance reaches the limit.
    // A wait with a limit counts as a sleeper.
    bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t ms,
                 const std::function<bool()>& pred) override;

    void Advance(int64_t ms);
    void SetWall(std::chrono::system_clock::time_point wall);
    // Number of threads blocked in SleepMs right now.
    int Sleepers() const;
    // Blocks until at least n threads are sleeping (for stepping a worker).
    void WaitForSleepers(int n) const;

private:
    struct Waiter {
        std::condition_variable* cv;
        std::mutex* mutex;
    };
    void AddWaiter(Waiter* w, bool sleeper);
    void RemoveWaiter(Waiter* w, bool sleeper);
    void WakeWaiters();

    // Held while waking waiters, so none is removed (and freed) meanwhile.
    std::mutex wakeMutex_;
    std::vector<Waiter*> waiters_;  // guarded by wakeMutex_
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int64_t now_;
    std::chrono::system_clock::time_point wallBase_ = std::chrono::system_clock::now();
    int64_t wallBaseMs_ = 1'000'000;
    int sleepers_ = 0;
};

}  // namespace fakes

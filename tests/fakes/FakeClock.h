#pragma once
#include <condition_variable>
#include <mutex>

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

    void Advance(int64_t ms);
    void SetWall(std::chrono::system_clock::time_point wall);
    // Number of threads blocked in SleepMs right now.
    int Sleepers() const;
    // Blocks until at least n threads are sleeping (for stepping a worker).
    void WaitForSleepers(int n) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int64_t now_;
    std::chrono::system_clock::time_point wallBase_ = std::chrono::system_clock::now();
    int64_t wallBaseMs_ = 1'000'000;
    int sleepers_ = 0;
};

}  // namespace fakes

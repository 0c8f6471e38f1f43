#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {

// Every "now" and every wait of the program reads one clock, so tests can
// step time instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds (the tick count); never goes back.
    virtual int64_t NowMs() const = 0;
    // Local wall-clock time, for time stamps written into logs and files.
    virtual std::chrono::system_clock::time_point WallNow() const = 0;
    // Blocks the calling thread for about ms milliseconds of this clock.
    virtual void SleepMs(int64_t ms) = 0;
    // Waits on cv (lock held on entry and on return) until pred() holds or
    // ms of this clock have passed (ms < 0: no limit). Returns pred(). The
    // notifier must change what pred reads under the same mutex.
    virtual bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t ms,
                         const std::function<bool()>& pred) = 0;
};

class SystemClock final : public Clock {
public:
    int64_t NowMs() const override;
    std::chrono::system_clock::time_point WallNow() const override;
    void SleepMs(int64_t ms) override;
    bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t ms,
                 const std::function<bool()>& pred) override;
};

}  // namespace platform

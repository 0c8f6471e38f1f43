#pragma once
#include <chrono>
#include <cstdint>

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
};

class SystemClock final : public Clock {
public:
    int64_t NowMs() const override;
    std::chrono::system_clock::time_point WallNow() const override;
    void SleepMs(int64_t ms) override;
};

}  // namespace platform

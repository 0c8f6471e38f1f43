#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>

namespace toolkit {

class TimerTarget;

// Periodic window timers keyed by (window, target, timer id), on a
// millisecond clock; a null target means the window's handler. A timer that
// is late fires once, not once per missed period.
class TimerTable {
public:
    struct Due {
        int window = 0;
        TimerTarget* target = nullptr;
        int id = 0;
    };

    // Starts or restarts; the first firing is one period from now.
    void Start(int window, TimerTarget* target, int id, int64_t periodMs, int64_t nowMs);
    void Stop(int window, TimerTarget* target, int id);
    void StopTarget(int window, TimerTarget* target);
    void StopAll(int window);
    bool IsRunning(int window, TimerTarget* target, int id) const;
    std::optional<int64_t> NextDue() const;
    bool Empty() const { return timers_.empty(); }
    // The earliest timer due at nowMs (equal times in start order), moved one
    // period on from nowMs; nothing when none is due.
    std::optional<Due> TakeNextDue(int64_t nowMs);

private:
    struct Timer {
        int64_t periodMs = 0, dueMs = 0;
        uint64_t order = 0;  // start order, for equal due times
    };
    using Key = std::tuple<int, TimerTarget*, int>;
    std::map<Key, Timer> timers_;
    uint64_t nextOrder_ = 1;
};

}  // namespace toolkit

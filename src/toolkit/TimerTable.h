#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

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
        uint64_t generation = 0;  // tells a restarted timer from the one that came due
    };

    // Starts or restarts; the first firing is one period from now.
    void Start(int window, TimerTarget* target, int id, int64_t periodMs, int64_t nowMs);
    void Stop(int window, TimerTarget* target, int id);
    void StopTarget(int window, TimerTarget* target);
    void StopAll(int window);
    bool IsRunning(int window, TimerTarget* target, int id) const;
    // Whether this firing is still wanted (not stopped or restarted since).
    bool IsCurrent(const Due& due) const;
    std::optional<int64_t> NextDue() const;
    bool Empty() const { return timers_.empty(); }
    // Timers due at nowMs, earliest first, each already moved one period on.
    std::vector<Due> TakeDue(int64_t nowMs);

private:
    struct Timer {
        int64_t periodMs = 0, dueMs = 0;
        uint64_t generation = 0;
        uint64_t order = 0;  // start order, for equal due times
    };
    using Key = std::tuple<int, TimerTarget*, int>;
    std::map<Key, Timer> timers_;
    uint64_t nextGeneration_ = 1;
};

}  // namespace toolkit

#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace toolkit {

// Periodic window timers keyed by (window, timer id), on a millisecond clock.
// A timer that is late fires once, not once per missed period.
class TimerTable {
public:
    struct Due {
        int window = 0, id = 0;
        uint64_t generation = 0;  // tells a restarted timer from the one that came due
    };

    // Starts or restarts; the first firing is one period from now.
    void Start(int window, int id, int64_t periodMs, int64_t nowMs);
    void Stop(int window, int id);
    void StopAll(int window);
    bool IsRunning(int window, int id) const;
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
    std::map<std::pair<int, int>, Timer> timers_;
    uint64_t nextGeneration_ = 1;
};

}  // namespace toolkit

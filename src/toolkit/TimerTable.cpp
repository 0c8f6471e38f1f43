#include "toolkit/TimerTable.h"

#include <algorithm>

namespace toolkit {

void TimerTable::Start(int window, TimerTarget* target, int id, int64_t periodMs, int64_t nowMs) {
    periodMs = std::max<int64_t>(periodMs, 1);
    uint64_t generation = nextGeneration_++;
    timers_[{window, target, id}] = Timer{periodMs, nowMs + periodMs, generation, generation};
}

void TimerTable::Stop(int window, TimerTarget* target, int id) { timers_.erase({window, target, id}); }

void TimerTable::StopTarget(int window, TimerTarget* target) {
    for (auto it = timers_.begin(); it != timers_.end();) {
        bool match = std::get<0>(it->first) == window && std::get<1>(it->first) == target;
        it = match ? timers_.erase(it) : std::next(it);
    }
}

void TimerTable::StopAll(int window) {
    for (auto it = timers_.begin(); it != timers_.end();) {
        it = std::get<0>(it->first) == window ? timers_.erase(it) : std::next(it);
    }
}

bool TimerTable::IsRunning(int window, TimerTarget* target, int id) const {
    return timers_.count({window, target, id}) != 0;
}

bool TimerTable::IsCurrent(const Due& due) const {
    auto it = timers_.find({due.window, due.target, due.id});
    return it != timers_.end() && it->second.generation == due.generation;
}

std::optional<int64_t> TimerTable::NextDue() const {
    std::optional<int64_t> next;
    for (const auto& [key, timer] : timers_) {
        if (!next || timer.dueMs < *next) next = timer.dueMs;
    }
    return next;
}

std::vector<TimerTable::Due> TimerTable::TakeDue(int64_t nowMs) {
    std::vector<std::pair<std::pair<int64_t, uint64_t>, Due>> due;
    for (auto& [key, timer] : timers_) {
        if (timer.dueMs > nowMs) continue;
        due.push_back({{timer.dueMs, timer.order},
                       Due{std::get<0>(key), std::get<1>(key), std::get<2>(key), timer.generation}});
        timer.dueMs = nowMs + timer.periodMs;
    }
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Due> out;
    for (auto& entry : due) out.push_back(entry.second);
    return out;
}

}  // namespace toolkit

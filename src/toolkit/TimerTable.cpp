/*
 * Keeps the running timers in a map ordered by key, not by time, so finding the next one means
 * scanning them all. The clock is the caller's: times come in as nowMs and nothing here waits.
 * NextDue tells when the next timer falls due, and TakeNextDue hands out one due timer per call.
 */
#include "toolkit/TimerTable.h"

#include <algorithm>
#include <iterator>

namespace toolkit {

void TimerTable::Start(int window, TimerTarget* target, int id, int64_t periodMs, int64_t nowMs) {
    // With a period of 0 a timer would still be due after being taken, and repeated TakeNextDue
    // calls at the same nowMs would never run dry.
    periodMs = std::max<int64_t>(periodMs, 1);
    // A restart replaces the entry and takes a new order number, so the timer moves behind others
    // with the same due time.
    timers_[{window, target, id}] = Timer{periodMs, nowMs + periodMs, nextOrder_++};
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

std::optional<int64_t> TimerTable::NextDue() const {
    std::optional<int64_t> next;
    for (const auto& [key, timer] : timers_) {
        if (!next || timer.dueMs < *next) next = timer.dueMs;
    }
    return next;
}

std::optional<TimerTable::Due> TimerTable::TakeNextDue(int64_t nowMs) {
    auto best = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        const Timer& t = it->second;
        if (t.dueMs > nowMs) continue;
        if (best == timers_.end() || t.dueMs < best->second.dueMs ||
            (t.dueMs == best->second.dueMs && t.order < best->second.order)) {
            best = it;
        }
    }
    if (best == timers_.end()) return std::nullopt;
    // Counted from nowMs, not from the old due time: a period of 100 due at 100 and taken at 350
    // is next due at 450.
    best->second.dueMs = nowMs + best->second.periodMs;
    const Key& key = best->first;
    return Due{std::get<0>(key), std::get<1>(key), std::get<2>(key)};
}

}  // namespace toolkit

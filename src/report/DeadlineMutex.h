#pragma once
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/Clock.h"
#include "platform/Os.h"

namespace report {

// A lock whose acquisition gives up at a deadline. Built from a plain mutex
// and a condition variable rather than std::timed_mutex, whose timed lock
// thread checkers cannot follow. Meets Lockable, so std::unique_lock works.
// The deadline is measured on platform::Os().clock, so tests can step it;
// the condition variable makes a release wake a waiter at once.
class DeadlineMutex {
public:
    bool try_lock_for(std::chrono::milliseconds limit) {
        platform::Clock& clock = *platform::Os().clock;
        std::unique_lock<std::mutex> guard(mutex_);
        const int64_t start = clock.NowMs();
        while (held_) {
            // Strictly past the limit: a whole-millisecond tick never gives up early.
            const int64_t waited = clock.NowMs() - start;
            if (limit.count() <= 0 || waited > limit.count()) return false;
            freed_.wait_for(guard, std::chrono::milliseconds(std::min<int64_t>(kPaceMs, limit.count() + 1 - waited)));
        }
        held_ = true;
        return true;
    }
    bool try_lock() { return try_lock_for(std::chrono::milliseconds(0)); }
    void lock() {
        std::unique_lock<std::mutex> guard(mutex_);
        freed_.wait(guard, [this] { return !held_; });
        held_ = true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            held_ = false;
        }
        freed_.notify_one();
    }

private:
    static constexpr int64_t kPaceMs = 20;  // how often a waiter looks at the clock
    std::mutex mutex_;
    std::condition_variable freed_;
    bool held_ = false;
};

}  // namespace report

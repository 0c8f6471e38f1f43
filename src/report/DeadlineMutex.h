#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace report {

// A lock whose acquisition gives up at a deadline. Built from a plain mutex
// and a condition variable rather than std::timed_mutex, whose timed lock
// thread checkers cannot follow. Meets Lockable, so std::unique_lock works.
class DeadlineMutex {
public:
    bool try_lock_for(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> guard(mutex_);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        if (!freed_.wait_until(guard, deadline, [this] { return !held_; })) return false;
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
    std::mutex mutex_;
    std::condition_variable freed_;
    bool held_ = false;
};

}  // namespace report

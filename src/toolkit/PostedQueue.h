#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace toolkit {

// Window messages and close requests waiting for the window thread.
// Push may be called from any thread.
class PostedQueue {
public:
    struct Item {
        int window = 0;
        bool close = false;  // a close request; `wparam` is the result
        int message = 0;
        int64_t wparam = 0;
    };

    void Push(const Item& item);
    // The oldest item, if any.
    bool TryPop(Item& item);
    size_t Size() const;
    bool Empty() const;
    // Blocks (real time) until something is queued or the time is up.
    bool WaitNonEmpty(std::chrono::milliseconds limit);

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Item> items_;
};

}  // namespace toolkit

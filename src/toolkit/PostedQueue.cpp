/*
 * A first-in, first-out queue in which one mutex guards every access to the items and a condition
 * variable wakes waiters after a push.
 */
#include "toolkit/PostedQueue.h"

namespace toolkit {

void PostedQueue::Push(const Item& item) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(item);
    }
    cv_.notify_all();
}

bool PostedQueue::TryPop(Item& item) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty()) return false;
    item = items_.front();
    items_.pop_front();
    return true;
}

size_t PostedQueue::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
}

bool PostedQueue::Empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.empty();
}

bool PostedQueue::WaitNonEmpty(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is checked under the lock, so an early wake-up does not end the wait; the item
    // stays queued for TryPop.
    return cv_.wait_for(lock, limit, [this] { return !items_.empty(); });
}

}  // namespace toolkit

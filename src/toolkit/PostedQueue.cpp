#include "toolkit/PostedQueue.h"

namespace toolkit {

void PostedQueue::Push(const Item& item) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(item);
    }
    cv_.notify_all();
}

std::deque<PostedQueue::Item> PostedQueue::TakeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::deque<Item> out;
    out.swap(items_);
    return out;
}

bool PostedQueue::Empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.empty();
}

bool PostedQueue::WaitNonEmpty(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limit, [this] { return !items_.empty(); });
}

}  // namespace toolkit

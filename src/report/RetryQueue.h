#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

#include "report/DeadlineMutex.h"

namespace report {

// A send the caller waits for: up to three tries; the last code (0: sent).
template <class Send>
int SendWaiting(Send&& send) {
    int rc = -1;
    for (int i = 0; i < 3; ++i) {
        rc = send();
        if (rc == 0) break;
    }
    return rc;
}

// One of the reporter's queues. The sending thread sends from the front; an
// item whose send fails goes to the back again until it has been retried
// maxRetry times. Every lock is waited for at most lockLimit: an add or a
// retry that cannot have it in time is dropped, and a look at the queue
// reads it as not empty. Any thread.
template <class Item>
class RetryQueue {
public:
    RetryQueue(int maxRetry, std::chrono::milliseconds lockLimit) : maxRetry_(maxRetry), lockLimit_(lockLimit) {}

    // False when the item was dropped.
    bool Push(Item item) {
        std::unique_lock<DeadlineMutex> lock(mutex_, std::defer_lock);
        if (!lock.try_lock_for(lockLimit_)) return false;
        entries_.push_back(Entry{0, std::move(item)});
        return true;
    }

    bool Empty() {
        std::unique_lock<DeadlineMutex> lock(mutex_, std::defer_lock);
        return lock.try_lock_for(lockLimit_) && entries_.empty();
    }

    // Empties the queue; how many items it held (0 when it could not be had).
    size_t Clear() {
        std::unique_lock<DeadlineMutex> lock(mutex_, std::defer_lock);
        if (!lock.try_lock_for(lockLimit_)) return 0;
        const size_t count = entries_.size();
        entries_.clear();
        return count;
    }

    // Takes the front item and, when canSend, sends it: send(item) answers
    // 0 once sent. An item taken while nothing can send is dropped; one that
    // failed its last retry goes to giveUp(code, item).
    template <class Send, class GiveUp>
    void SendFront(bool canSend, Send&& send, GiveUp&& giveUp) {
        Entry entry;
        {
            std::unique_lock<DeadlineMutex> lock(mutex_, std::defer_lock);
            if (!lock.try_lock_for(lockLimit_) || entries_.empty()) return;
            entry = std::move(entries_.front());
            entries_.pop_front();
        }
        if (!canSend) return;
        const int rc = send(entry.item);
        if (rc == 0) return;
        if (entry.retry < maxRetry_) {
            std::unique_lock<DeadlineMutex> lock(mutex_, std::defer_lock);
            if (lock.try_lock_for(lockLimit_)) {
                ++entry.retry;
                entries_.push_back(std::move(entry));
            }
            return;
        }
        giveUp(rc, entry.item);
    }

private:
    struct Entry {
        int retry = 0;
        Item item;
    };

    const int maxRetry_;
    const std::chrono::milliseconds lockLimit_;
    DeadlineMutex mutex_;
    std::deque<Entry> entries_;
};

}  // namespace report

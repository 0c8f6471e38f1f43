/*
 * Runs functions from other threads on the window's thread. Invoke queues one and posts a message,
 * RunQueued empties the queue, and Close drops what has not been taken and wakes the waiting
 * callers. mutex_ guards the queue, closed_ and the state of each call.
 */
#include "ui/WindowThreadCalls.h"

#include <memory>

#include "toolkit/Window.h"

namespace ui {

// Must be called on the window thread, whose id is recorded here.
void WindowThreadCalls::Attach(toolkit::Window* window) {
    window_ = window;
    windowThread_ = std::this_thread::get_id();
}

void WindowThreadCalls::Invoke(std::function<void()> fn, bool wait) {
    // Queueing and waiting here would block the very thread that has to run the call.
    if (std::this_thread::get_id() == windowThread_) {
        fn();
        return;
    }
    struct Call {
        bool started = false, done = false;
    };
    // Shared, because a caller that does not wait may be gone before the call runs.
    auto call = std::make_shared<Call>();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
        queued_.push_back([this, fn = std::move(fn), call] {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                call->started = true;
            }
            fn();
            std::lock_guard<std::mutex> lock(mutex_);
            call->done = true;
            cv_.notify_all();
        });
    }
    window_->PostMessage(message_, 0);
    if (!wait) return;
    // Once started, the call uses the caller's stack: wait for its end even
    // when the window closes meanwhile.
    std::unique_lock<std::mutex> lock(mutex_);
    // A call dropped by Close never starts, so its caller returns without fn having run.
    cv_.wait(lock, [&] { return call->done || (closed_ && !call->started); });
}

void WindowThreadCalls::RunQueued() {
    while (true) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queued_.empty()) return;
            fn = std::move(queued_.front());
            queued_.pop_front();
        }
        // Runs unlocked: the queued function takes mutex_ itself, and fn may queue further calls.
        fn();
    }
}

void WindowThreadCalls::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        queued_.clear();
    }
    cv_.notify_all();
}

}  // namespace ui

#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace toolkit {
class Window;
}

namespace ui {

// Hands work from the worker threads to the window thread: each call is
// queued and a message wakes the window, which runs the queue.
class WindowThreadCalls {
public:
    // The message that asks the window thread to run the queue.
    explicit WindowThreadCalls(int message) : message_(message) {}

    // The window and its thread; until then nothing is handed over.
    void Attach(toolkit::Window* window);
    // Runs fn on the window thread; waits for it when asked. Work handed over
    // after Close is dropped.
    void Invoke(std::function<void()> fn, bool wait);
    // Window thread, on the message: runs what is queued.
    void RunQueued();
    // The window closed: drops the queue and frees the waiters.
    void Close();

private:
    const int message_;
    toolkit::Window* window_ = nullptr;
    std::thread::id windowThread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queued_;
    bool closed_ = false;
};

}  // namespace ui

#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "download/CTask.h"

// A long-lived worker: sleeps on its wake event until it is given a task, runs
// it, and goes back to idle. Its status word is the only thing shared with the
// controlling thread (besides the task it was given).
class CThread {
public:
    enum ThreadStatus : int32_t {
        ThreadStop = 0,     // end the loop
        ThreadHasWork = 1,  // a task was given
        ThreadIdle = 2,     // waiting on the wake event
    };

    CThread() = default;
    // Ends and joins the system thread if it still runs.
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts the system thread. 1, or 0 (logged) when it cannot be started.
    int init();
    static unsigned ThreadFunc(void* self);
    int doTask(CTask* task);
    int start();
    void stop();
    // The work; the base version does nothing.
    virtual int run();

    int32_t status() const { return m_status.load(); }
    CTask* task() const { return m_task.load(); }
    bool hasHandle() const { return m_handle.joinable(); }
    // True once the system thread has left its loop (waits up to limitMs of the OS clock).
    bool waitForExit(int64_t limitMs);
    // Told each time this worker's run has ended (may be null; not owned).
    void setDoneSignal(class CWorkDoneSignal* signal) { m_done = signal; }
    // Makes the loop end even if a stop was overwritten by the idle state that
    // follows run, and joins the system thread. Must be called before a derived
    // object's members go away; idempotent.
    void quit();

protected:
    std::atomic<int32_t> m_status{ThreadIdle};
    std::atomic<CTask*> m_task{nullptr};

private:
    void signal();
    void waitEvent();

    std::thread m_handle;
    std::mutex m_eventMutex;
    std::condition_variable m_eventCv;
    bool m_signalled = false;  // auto-reset event, guarded by m_eventMutex
    bool m_exited = false;     // guarded by m_eventMutex
    std::atomic<bool> m_quit{false};
    CWorkDoneSignal* m_done = nullptr;
};

// Lets the controlling thread's pause end as soon as a worker is done, so a
// finished worker gets its next task at once instead of after the pause.
class CWorkDoneSignal {
public:
    void notify();
    // Returns after ms milliseconds, or earlier once a worker was done since the last call.
    void waitFor(int64_t ms);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
};

#pragma once
#include <atomic>
#include <cstdint>

// Task states; the numbers are stored in the task file as "TaskStatus".
enum TaskStatus : int32_t {
    TaskWaiting = 0,   // not yet run, or put back to be run again
    TaskFinished = 1,  // done
    TaskFailed = 2,    // the last run failed
    TaskRunning = 3,   // handed to a worker
};

// One unit of work. status and id are written by the controlling thread and by
// the worker that runs the task; both are atomic. The destructor is virtual
// only so that the owning manager can delete derived tasks.
class CTask {
public:
    CTask() = default;
    virtual ~CTask() = default;
    CTask(const CTask&) = delete;
    CTask& operator=(const CTask&) = delete;

    std::atomic<int32_t> status{TaskWaiting};
    std::atomic<int32_t> id{0};
};

#include "download/CThread.h"

#include <system_error>

#include "download/Waits.h"
#include "log/Log.h"

CThread::~CThread() { quit(); }

int CThread::init() {
    try {
        m_handle = std::thread([this] { ThreadFunc(this); });
    } catch (const std::system_error& e) {
        LOG(INFO) << "  creat thread error code =  " << e.code().value();
        return 0;
    }
    return 1;
}

unsigned CThread::ThreadFunc(void* self) {
    auto* t = static_cast<CThread*>(self);
    unsigned result = 1;
    for (;;) {
        // Tested ahead of the status because the idle state stored after run can overwrite a stop;
        // this flag is never reset.
        if (t->m_quit.load()) break;
        const int32_t s = t->m_status.load();
        if (s == ThreadIdle) {
            LOG(INFO) << "wait befor thread" << std::this_thread::get_id();
            t->waitEvent();
            LOG(INFO) << "wait after thread" << std::this_thread::get_id();
            continue;
        } else if (s == ThreadStop) {
            break;
        } else if (s == ThreadHasWork) {
            t->run();
            // Idle must be visible before notify, or the woken controlling thread could still see
            // the worker as busy.
            t->m_status.store(ThreadIdle);
            if (t->m_done) t->m_done->notify();
            continue;
        }
        break;  // no such status
    }
    {
        std::lock_guard<std::mutex> lock(t->m_eventMutex);
        t->m_exited = true;
    }
    t->m_eventCv.notify_all();
    return result;
}

int CThread::doTask(CTask* task) {
    m_task.store(task);
    LOG(INFO) << "do task task id = " << (task ? task->id.load() : 0)
              << "   task  sattus = " << (task ? task->status.load() : 0) << "  thread status = " << m_status.load();
    start();
    return 1;
}

int CThread::start() {
    m_status.store(ThreadHasWork);
    signal();
    return 1;
}

void CThread::stop() {
    m_status.store(ThreadStop);
    signal();
}

int CThread::run() { return 1; }

// A thread that was never started or is already joined counts as exited; false means the limit ran
// out.
bool CThread::waitForExit(int64_t limitMs) {
    if (!m_handle.joinable()) return true;
    std::unique_lock<std::mutex> lock(m_eventMutex);
    return download_detail::WaitWithLimit(m_eventCv, lock, limitMs, [this] { return m_exited; });
}

// A run in progress is not interrupted, so the join lasts until it returns.
void CThread::quit() {
    m_quit.store(true);
    signal();
    if (m_handle.joinable()) m_handle.join();
}

void CThread::signal() {
    {
        // The flag preserves a signal sent before the worker has begun to wait.
        std::lock_guard<std::mutex> lock(m_eventMutex);
        m_signalled = true;
    }
    m_eventCv.notify_all();
}

void CWorkDoneSignal::notify() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_cv.notify_all();
}

void CWorkDoneSignal::waitFor(int64_t ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    download_detail::WaitWithLimit(m_cv, lock, ms, [this] { return m_done; });
    // Cleared after a time-out too; several notifications before one call shorten only one pause.
    m_done = false;
}

void CThread::waitEvent() {
    std::unique_lock<std::mutex> lock(m_eventMutex);
    download_detail::WaitWithLimit(m_eventCv, lock, -1, [this] { return m_signalled || m_quit.load(); });
    m_signalled = false;
}

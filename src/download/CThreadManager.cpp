/*
 * Keeps started workers in a free and a busy list and hands tasks to free ones. A worker given a
 * task stays busy until recycleIdleThreads finds its status idle, so that call must be repeated or
 * the free list runs dry. Shutdown has two steps: stopThreads asks and waits with a limit, while
 * releaseThreads joins without one before freeing.
 */
#include "download/CThreadManager.h"

#include <algorithm>

#include "download/DownloadTuning.h"
#include "log/Log.h"

// Runs before the members are destroyed, because a worker still running may notify m_workDone.
CThreadManager::~CThreadManager() { releaseThreads(); }

int CThreadManager::createThreads(int count) {
    for (int i = 1; i <= count; ++i) startAndKeep(std::make_unique<CThread>());
    return static_cast<int>(m_handles.size());
}

bool CThreadManager::startAndKeep(std::unique_ptr<CThread> worker) {
    worker->setDoneSignal(&m_workDone);
    // A worker that fails to start is in no list yet and is destroyed with the local pointer.
    if (worker->init() != 1) return false;
    m_free.push_back(worker.get());
    m_handles.push_back(worker.get());
    m_owned.push_back(std::move(worker));
    return true;
}

CThread* CThreadManager::getOneFreeThreads() {
    if (m_free.empty()) {
        LOG(INFO) << "is no free threads";
        return nullptr;
    }
    CThread* t = m_free.back();
    m_free.pop_back();
    return t;
}

int CThreadManager::giveTaskToAThreadTodo(CTask* task) {
    CThread* t = getOneFreeThreads();
    if (!t) {
        LOG(INFO) << "get free thread is null" << (task ? task->id.load() : 0);
        return 0;
    }
    return giveTaskTo(t, task);
}

int CThreadManager::giveTaskTo(CThread* t, CTask* task) {
    // doTask sets ThreadHasWork before the worker enters m_busy, so recycling cannot mistake it
    // for idle.
    t->doTask(task);
    m_busy.push_back(t);
    return 1;
}

int CThreadManager::recycleIdleThreads() {
    auto idle = std::stable_partition(m_busy.begin(), m_busy.end(),
                                      [](CThread* t) { return t->status() != CThread::ThreadIdle; });
    m_free.insert(m_free.end(), idle, m_busy.end());
    m_busy.erase(idle, m_busy.end());
    return 1;
}

int CThreadManager::stopThreads() {
    for (CThread* t : m_free) t->stop();
    LOG(INFO) << "start wait threads eixt";
    const int64_t limit = GetDownloadTuning().workerStopWaitMs;
    // The limit applies per worker: 8 hanging workers at 30000 ms each take 240 s.
    for (CThread* t : m_handles) t->waitForExit(limit);  // a time-out moves on to the next one
    LOG(INFO) << "end wait threads eixt";
    return 1;
}

void CThreadManager::releaseThreads() {
    // Never free a worker whose system thread may still run.
    for (CThread* t : m_handles) t->quit();
    m_handles.clear();
    m_owned.clear();
    m_free.clear();
    m_busy.clear();
}

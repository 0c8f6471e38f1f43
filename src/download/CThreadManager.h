#pragma once
#include <memory>
#include <vector>

#include "download/CThread.h"

// The worker pool. Its lists are used by the single controlling thread only.
class CThreadManager {
public:
    CThreadManager() = default;
    // Ends, joins and frees every worker.
    virtual ~CThreadManager();
    CThreadManager(const CThreadManager&) = delete;
    CThreadManager& operator=(const CThreadManager&) = delete;

    // Creates count workers; returns how many started.
    virtual int createThreads(int count);
    // Last in, first out; null (logged) when none is free.
    CThread* getOneFreeThreads();
    int giveTaskToAThreadTodo(CTask* task);
    // Gives the task to t, taken from getOneFreeThreads.
    int giveTaskTo(CThread* t, CTask* task);
    int recycleIdleThreads();
    int hasBusyThreads() const { return m_busy.empty() ? 0 : 1; }
    int hasFreeThreads() const { return m_free.empty() ? 0 : 1; }
    // Tells the free workers to stop and waits up to the worker stop limit
    // (30 s) for each worker in creation order. Call once nothing is busy.
    int stopThreads();

    // The controlling thread's pause between two passes: up to ms, shorter
    // when a worker finishes meanwhile.
    void waitForWorkDone(int64_t ms) { m_workDone.waitFor(ms); }
    const std::vector<CThread*>& handles() const { return m_handles; }
    size_t freeCount() const { return m_free.size(); }

protected:
    // Starts a worker and keeps it when it started; a worker that did not
    // start is destroyed.
    bool startAndKeep(std::unique_ptr<CThread> worker);
    // Ends, joins and frees every worker and empties the lists.
    void releaseThreads();

private:
    std::vector<CThread*> m_free;
    std::vector<CThread*> m_busy;
    std::vector<std::unique_ptr<CThread>> m_owned;  // every kept worker, creation order
    std::vector<CThread*> m_handles;                // the same, for callers that only look
    CWorkDoneSignal m_workDone;
};

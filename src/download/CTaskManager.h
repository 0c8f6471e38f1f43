#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "download/CTask.h"

// Book-keeping of a plan's tasks: every task is in the all-tasks list and in
// exactly one of the pending and dispatched lists. Used by one controlling
// thread only; the lists are not locked.
class CTaskManager {
public:
    CTaskManager() = default;
    virtual ~CTaskManager();
    CTaskManager(const CTaskManager&) = delete;
    CTaskManager& operator=(const CTaskManager&) = delete;

    // Takes ownership. 0 for null.
    int addTask(CTask* task);
    virtual CTask* getTask();
    virtual int addPendingTask(CTask* task);
    virtual int addDispatchedTask(CTask* task);

    int hasPendingTasks() const;
    int hasUnfinishedTasks() const;
    int isAllFinished() const;
    // Moves the failed and the given-back tasks to the pending list; the
    // number of failed ones among them.
    int recycleFailedTasks();
    // Reorders the pending list; less compares two tasks.
    template <class Less>
    void sortPending(Less less) {
        std::stable_sort(m_pending.begin(), m_pending.end(), less);
    }
    int clearTasks();

    int32_t taskCount() const { return m_taskCount; }
    const std::vector<CTask*>& allTasks() const { return m_allTasks; }
    const std::vector<CTask*>& dispatchedTasks() const { return m_dispatched; }
    const std::deque<CTask*>& pendingTasks() const { return m_pending; }

protected:
    int32_t m_taskCount = 0;

private:
    std::vector<std::unique_ptr<CTask>> m_owned;  // every task, in the order added
    std::vector<CTask*> m_allTasks;               // the same, for callers that only look
    std::vector<CTask*> m_dispatched;
    std::deque<CTask*> m_pending;
};

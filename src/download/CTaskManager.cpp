#include "download/CTaskManager.h"

#include <algorithm>

CTaskManager::~CTaskManager() { clearTasks(); }

int CTaskManager::addTask(CTask* task) {
    if (!task) return 0;
    m_owned.emplace_back(task);
    m_allTasks.push_back(task);
    // A task already finished when it is added skips the queue, so getTask does not hand it out
    // again.
    if (task->status.load() == TaskFinished) return addDispatchedTask(task);
    return addPendingTask(task);
}

CTask* CTaskManager::getTask() {
    if (m_pending.empty()) return nullptr;
    CTask* task = m_pending.front();
    m_pending.pop_front();
    task->status.store(TaskRunning);
    m_dispatched.push_back(task);
    return task;
}

int CTaskManager::addPendingTask(CTask* task) {
    if (!task) return 0;
    m_pending.push_back(task);
    return 1;
}

int CTaskManager::addDispatchedTask(CTask* task) {
    if (!task) return 0;
    m_dispatched.push_back(task);
    return 1;
}

int CTaskManager::hasPendingTasks() const { return m_pending.empty() ? 0 : 1; }

int CTaskManager::hasUnfinishedTasks() const {
    if (!m_pending.empty()) return 1;
    for (CTask* t : m_dispatched)
        if (t->status.load() != TaskFinished) return 1;
    return 0;
}

// An empty plan counts as all finished.
int CTaskManager::isAllFinished() const {
    for (CTask* t : m_allTasks)
        if (t->status.load() != TaskFinished) return 0;
    return 1;
}

int CTaskManager::recycleFailedTasks() {
    // Stable: failed tasks keep their relative order at the end of the queue.
    auto keep = std::stable_partition(m_dispatched.begin(), m_dispatched.end(), [](CTask* t) {
        const int32_t s = t->status.load();
        return s == TaskFinished || s == TaskRunning;
    });
    int failed = 0;
    for (auto it = keep; it != m_dispatched.end(); ++it) {
        if ((*it)->status.load() == TaskFailed) ++failed;
        m_pending.push_back(*it);
    }
    m_dispatched.erase(keep, m_dispatched.end());
    return failed;
}

int CTaskManager::clearTasks() {
    m_allTasks.clear();
    m_owned.clear();
    m_dispatched.clear();
    m_pending.clear();
    m_taskCount = 0;
    return 1;
}

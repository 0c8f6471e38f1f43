/*
 * Checks the task lists and the worker pool, first each for itself and then joined in a dispatch
 * loop. A task moves from the pending to the dispatched list when it is handed out, and returns if
 * it is found failed or waiting. A worker leaves the free set when it gets a task and comes back
 * through recycleIdleThreads. The calling code joins the two managers by passing a task from one
 * to the other.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "TestUtil.h"
#include "download/CTaskManager.h"
#include "download/CThreadManager.h"

namespace {

// The lists hold plain pointers, so tasks are made on the heap; the tests pass each one to a
// CTaskManager and do not delete it themselves.
CTask* NewTask(int id, int32_t status = TaskWaiting) {
    auto* t = new CTask;
    t->id = id;
    t->status = status;
    return t;
}

std::vector<int> Ids(const std::deque<CTask*>& list) {
    std::vector<int> ids;
    for (CTask* t : list) ids.push_back(t->id);
    return ids;
}

std::vector<int> Ids(const std::vector<CTask*>& list) { return Ids(std::deque<CTask*>(list.begin(), list.end())); }

// A worker whose work is to mark its task finished and count the runs.
class CountingThread : public CThread {
public:
    explicit CountingThread(std::atomic<int>* runs) : runs_(runs) {}
    // Calls quit while the object is still a CountingThread; once the base destructor runs, a
    // virtual call to run would no longer reach the override.
    ~CountingThread() override { quit(); }
    // Runs on the worker's thread, hence the atomic counter. A failed or waiting status here would
    // send the task back to the pending list, and it would be run and counted again.
    int run() override {
        ++*runs_;
        task()->status = TaskFinished;
        return 1;
    }

private:
    std::atomic<int>* runs_;
};

class CountingPool : public CThreadManager {
public:
    int createThreads(int count) override {
        for (int i = 0; i < count; ++i) startAndKeep(std::make_unique<CountingThread>(&runs));
        return static_cast<int>(handles().size());
    }
    // Workers keep a pointer to this counter, and it is destroyed before the base class that holds
    // them. They must have stopped by the time the pool goes.
    std::atomic<int> runs{0};
};

}  // namespace

TEST(CTaskManager, ListsFollowTheTaskStates) {
    CTaskManager m;
    EXPECT_EQ(m.hasUnfinishedTasks(), 0);  // empty manager
    EXPECT_EQ(m.isAllFinished(), 1);
    EXPECT_EQ(m.addTask(nullptr), 0);

    m.addTask(NewTask(1));
    m.addTask(NewTask(2, TaskFinished));  // straight to the dispatched list, never handed out
    m.addTask(NewTask(3));
    m.addTask(NewTask(4));
    m.addTask(NewTask(5));
    EXPECT_EQ(Ids(m.pendingTasks()), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(Ids(m.dispatchedTasks()), (std::vector<int>{2}));

    CTask* a = m.getTask();
    CTask* b = m.getTask();
    CTask* c = m.getTask();
    CTask* d = m.getTask();
    EXPECT_EQ(a->id, 1);  // first in, first out
    EXPECT_EQ(a->status, TaskRunning);
    // The four pending tasks are handed out; task 2 was added as finished and does not count as
    // available.
    EXPECT_EQ(m.getTask(), nullptr);
    a->status = TaskFailed;
    b->status = TaskFinished;
    c->status = TaskWaiting;
    d->status = TaskRunning;
    // a to d are tasks 1, 3, 4 and 5. Tasks 1 (failed) and 4 (waiting) move back, while 3
    // (finished) and 5 (running) stay behind task 2 in their old order.
    m.recycleFailedTasks();
    // Failed and waiting tasks go to the end of the pending list with their
    // status; running and finished ones stay.
    EXPECT_EQ(Ids(m.pendingTasks()), (std::vector<int>{1, 4}));
    EXPECT_EQ(a->status, TaskFailed);
    EXPECT_EQ(Ids(m.dispatchedTasks()), (std::vector<int>{2, 3, 5}));
    EXPECT_EQ(m.hasUnfinishedTasks(), 1);
    EXPECT_EQ(m.isAllFinished(), 0);

    m.clearTasks();
    EXPECT_TRUE(m.allTasks().empty());
    EXPECT_EQ(m.hasPendingTasks(), 0);
    EXPECT_EQ(m.taskCount(), 0);
}

TEST(CThreadManager, HandsOutLastCreatedFirstAndLogsWhenNoneIsFree) {
    CThreadManager pool;
    ASSERT_EQ(pool.createThreads(3), 3);
    CTaskManager tasks;
    for (int i = 1; i <= 4; ++i) tasks.addTask(NewTask(i));

    CTask* first = tasks.getTask();
    ASSERT_EQ(pool.giveTaskToAThreadTodo(first), 1);
    EXPECT_EQ(pool.handles()[2]->task(), first);  // workers A, B, C: C gets the first task
    EXPECT_TRUE(dltest::LogCapture::Get().Contains("do task task id = 1   task  sattus = 3  thread status = 2"));
    pool.giveTaskToAThreadTodo(tasks.getTask());
    pool.giveTaskToAThreadTodo(tasks.getTask());

    // Taking a task marks it running before a worker is found, and recycleFailedTasks leaves
    // running tasks where they are. A dispatcher therefore has to check for a free worker first.
    CTask* fourth = tasks.getTask();
    EXPECT_EQ(pool.getOneFreeThreads(), nullptr);
    EXPECT_TRUE(dltest::LogCapture::Get().Contains("is no free threads"));
    EXPECT_EQ(pool.giveTaskToAThreadTodo(fourth), 0);
    EXPECT_TRUE(dltest::LogCapture::Get().Contains("get free thread is null4"));
    EXPECT_EQ(fourth->status, TaskRunning);  // stays dispatched
    EXPECT_EQ(Ids(tasks.dispatchedTasks()), (std::vector<int>{1, 2, 3, 4}));

    // The base worker's run does nothing; once idle again the workers come back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline turns a worker that never gets idle into a failed check instead of an endless
    // loop.
    while (pool.hasBusyThreads() && std::chrono::steady_clock::now() < deadline) {
        pool.recycleIdleThreads();
        std::this_thread::yield();
    }
    EXPECT_EQ(pool.hasBusyThreads(), 0);
    EXPECT_EQ(pool.freeCount(), 3u);
    EXPECT_EQ(pool.stopThreads(), 1);
    // A wait of 0 passes only if the workers have already ended when stopThreads returns.
    for (CThread* t : pool.handles()) EXPECT_TRUE(t->waitForExit(0));
}

TEST(CThreadManager, WorkersRunEveryTaskThenStop) {
    CountingPool pool;
    ASSERT_EQ(pool.createThreads(2), 2);
    CTaskManager tasks;
    for (int i = 1; i <= 10; ++i) tasks.addTask(NewTask(i));

    // The handing-out algorithm of the downloader thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Busy workers count too: the last task may be finished while its worker has not yet been
    // taken back.
    while ((tasks.hasUnfinishedTasks() || pool.hasBusyThreads()) && std::chrono::steady_clock::now() < deadline) {
        // Recycling comes before handing out, so workers and tasks that came free since the last
        // pass can be used in this one.
        pool.recycleIdleThreads();
        tasks.recycleFailedTasks();
        while (tasks.hasPendingTasks() && pool.hasFreeThreads()) pool.giveTaskToAThreadTodo(tasks.getTask());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the dispatcher's pass pause
    }
    EXPECT_EQ(tasks.isAllFinished(), 1);
    // Ten tasks on two workers, each run exactly once: a lost task would give fewer, a repeated
    // one more.
    EXPECT_EQ(pool.runs.load(), 10);
    pool.stopThreads();
    EXPECT_TRUE(dltest::LogCapture::Get().Contains("start wait threads eixt"));
    EXPECT_TRUE(dltest::LogCapture::Get().Contains("end wait threads eixt"));
    for (CThread* t : pool.handles()) {
        EXPECT_TRUE(t->waitForExit(0));
        EXPECT_EQ(t->status(), CThread::ThreadStop);
    }
}

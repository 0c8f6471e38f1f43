#include "report/DeadlineMutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

namespace {

using namespace std::chrono_literals;

TEST(DeadlineMutex, GivesUpAtTheDeadlineWhileHeld) {
    report::DeadlineMutex m;
    m.lock();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m.try_lock_for(50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_FALSE(m.try_lock());
    m.unlock();
    EXPECT_TRUE(m.try_lock_for(0ms));
    m.unlock();
}

TEST(DeadlineMutex, ReleaseHandsTheLockToAWaiter) {
    report::DeadlineMutex m;
    std::unique_lock<report::DeadlineMutex> held(m);
    // The waiter may start before or after the release; either way it gets the lock.
    auto waiter = std::async(std::launch::async, [&m] {
        std::unique_lock<report::DeadlineMutex> lock(m, std::defer_lock);
        return lock.try_lock_for(60s);
    });
    held.unlock();
    EXPECT_TRUE(waiter.get());
    EXPECT_TRUE(m.try_lock());  // the waiter's unique_lock released it on return
    m.unlock();
}

}  // namespace

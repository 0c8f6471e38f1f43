#include "report/DeadlineMutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

#include "fakes/FakeClock.h"
#include "platform/Os.h"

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

TEST(DeadlineMutex, TheDeadlineIsMeasuredOnTheProgramClock) {
    fakes::FakeClock clock;
    platform::ScopedService<platform::Clock> useClock(&platform::Services::clock, &clock);
    report::DeadlineMutex m;
    std::unique_lock<report::DeadlineMutex> held(m);
    auto waiter = std::async(std::launch::async, [&m] { return m.try_lock_for(60s); });
    // A minute of the stepped clock passes in moments; the holder keeps the lock.
    int64_t stepped = 0;
    while (waiter.wait_for(5ms) != std::future_status::ready) {
        ASSERT_LT(stepped, 3'600'000) << "the waiter never gave up";
        clock.Advance(1000);
        stepped += 1000;
    }
    EXPECT_FALSE(waiter.get());
    EXPECT_GE(stepped, 60'000);
}

}  // namespace

/*
 * Keeps simulated time under mutex_ and wakes blocked threads when it moves. SleepMs callers wait
 * on changed_, while WaitFor callers wait on their own condition variable and are listed in
 * waiters_ so that Advance can reach them. Sleeps and limited waits raise sleepers_, so a test can
 * call WaitForSleepers before Advance and know that the worker has already fixed its deadline.
 */
#include "fakes/FakeClock.h"

namespace fakes {

int64_t FakeClock::NowMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

std::chrono::system_clock::time_point FakeClock::WallNow() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // With the default start, Advance(5000) puts this 5 seconds after wallBase_.
    return wallBase_ + std::chrono::milliseconds(now_ - wallBaseMs_);
}

void FakeClock::SleepMs(int64_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    const int64_t until = now_ + ms;
    ++sleepers_;
    // changed_ also serves WaitForSleepers, so a new sleeper must be announced before blocking.
    changed_.notify_all();
    changed_.wait(lock, [&] { return now_ >= until; });
    --sleepers_;
    changed_.notify_all();
}

void FakeClock::Advance(int64_t ms) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        now_ += ms;
        changed_.notify_all();
    }
    // Called after mutex_ is released: WakeWaiters locks callers' mutexes, and a caller holding
    // its own may be waiting for mutex_ in NowMs, which would deadlock.
    WakeWaiters();
}

bool FakeClock::WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t ms,
                        const std::function<bool()>& pred) {
    if (pred()) return true;
    // A negative ms means no limit; such a wait is not counted as a sleeper.
    const bool limited = ms >= 0;
    const int64_t until = limited ? NowMs() + ms : 0;
    Waiter w{&cv, lock.mutex()};
    // The caller's mutex is never held while taking wakeMutex_ (Advance takes
    // them the other way round).
    lock.unlock();
    AddWaiter(&w, limited);
    lock.lock();
    // Advance moves the time before it takes the caller's mutex to notify,
    // so a check here either sees the new time or is woken after it.
    while (!pred() && !(limited && NowMs() >= until)) cv.wait(lock);
    lock.unlock();
    RemoveWaiter(&w, limited);
    lock.lock();
    // Asked again because the caller's mutex was released during removal, so the state may have
    // changed.
    return pred();
}

void FakeClock::AddWaiter(Waiter* w, bool sleeper) {
    {
        std::lock_guard<std::mutex> wake(wakeMutex_);
        waiters_.push_back(w);
    }
    if (!sleeper) return;
    std::lock_guard<std::mutex> lock(mutex_);
    ++sleepers_;
    changed_.notify_all();
}

void FakeClock::RemoveWaiter(Waiter* w, bool sleeper) {
    {
        std::lock_guard<std::mutex> wake(wakeMutex_);
        std::erase(waiters_, w);
    }
    if (!sleeper) return;
    std::lock_guard<std::mutex> lock(mutex_);
    --sleepers_;
    changed_.notify_all();
}

void FakeClock::WakeWaiters() {
    std::lock_guard<std::mutex> wake(wakeMutex_);
    // Briefly taking the caller's mutex waits out a thread that has checked the time but not yet
    // blocked, so the notification cannot fall between the two.
    for (Waiter* w : waiters_) {
        { std::lock_guard<std::mutex> caller(*w->mutex); }
        w->cv->notify_all();
    }
}

void FakeClock::SetWall(std::chrono::system_clock::time_point wall) {
    std::lock_guard<std::mutex> lock(mutex_);
    wallBase_ = wall;
    wallBaseMs_ = now_;
}

int FakeClock::Sleepers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleepers_;
}

void FakeClock::WaitForSleepers(int n) const {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return sleepers_ >= n; });
}

}  // namespace fakes

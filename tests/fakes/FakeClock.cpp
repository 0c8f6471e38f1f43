#include "fakes/FakeClock.h"

namespace fakes {

int64_t FakeClock::NowMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

std::chrono::system_clock::time_point FakeClock::WallNow() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return wallBase_ + std::chrono::milliseconds(now_ - wallBaseMs_);
}

void FakeClock::SleepMs(int64_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    const int64_t until = now_ + ms;
    ++sleepers_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return now_ >= until; });
    --sleepers_;
    changed_.notify_all();
}

void FakeClock::Advance(int64_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += ms;
    changed_.notify_all();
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

#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/Clock.h"
#include "platform/Os.h"

namespace download_detail {

// Waits on cv until pred() holds or limitMs of the OS clock have passed
// (limitMs < 0: no limit). The condition variable only makes the wake-up
// prompt; the limit is measured on platform::Os().clock so tests can step it.
template <class Pred>
bool WaitWithLimit(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t limitMs, Pred pred) {
    platform::Clock& clock = *platform::Os().clock;
    const int64_t start = clock.NowMs();
    while (!pred()) {
        if (limitMs >= 0 && clock.NowMs() - start >= limitMs) return false;
        cv.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace download_detail

#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/Clock.h"
#include "platform/Os.h"

namespace download_detail {

// Waits on cv until pred() holds or limitMs of the OS clock have passed
// (limitMs < 0: no limit). Every wait of the engine goes through
// platform::Os().clock, so tests can step time instead of sleeping.
template <class Pred>
bool WaitWithLimit(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t limitMs, Pred pred) {
    return platform::Os().clock->WaitFor(cv, lock, limitMs, pred);
}

}  // namespace download_detail

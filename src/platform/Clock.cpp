#include "platform/Clock.h"

#include <thread>

namespace platform {

int64_t SystemClock::NowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::chrono::system_clock::time_point SystemClock::WallNow() const { return std::chrono::system_clock::now(); }

void SystemClock::SleepMs(int64_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SystemClock::WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t ms,
                          const std::function<bool()>& pred) {
    // Without a limit the wait ends only when pred holds, hence true.
    if (ms < 0) {
        cv.wait(lock, pred);
        return true;
    }
    // On a timeout this returns what pred says then.
    return cv.wait_for(lock, std::chrono::milliseconds(ms), pred);
}

}  // namespace platform

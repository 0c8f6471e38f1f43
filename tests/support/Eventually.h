#pragma once
#include <chrono>
#include <thread>

namespace support {

// Bounded wait for observable state of real threads (never a fixed sleep):
// true once pred holds, false when limit passed first.
template <class Pred>
bool Eventually(Pred pred, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace support

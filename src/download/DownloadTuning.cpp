#include "download/DownloadTuning.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace {
std::mutex& TuningMutex() {
    static std::mutex m;
    return m;
}
DownloadTuning& Current() {
    static DownloadTuning t;
    return t;
}
std::atomic<int> pinnedWorkers{0};
}  // namespace

DownloadTuning GetDownloadTuning() {
    std::lock_guard<std::mutex> lock(TuningMutex());
    return Current();
}

void SetDownloadTuning(const DownloadTuning& tuning) {
    std::lock_guard<std::mutex> lock(TuningMutex());
    Current() = tuning;
}

ScopedDownloadTuning::ScopedDownloadTuning(const DownloadTuning& tuning) : saved_(GetDownloadTuning()) {
    SetDownloadTuning(tuning);
}

// Nested scopes must end in reverse order, or an older tuning comes back.
ScopedDownloadTuning::~ScopedDownloadTuning() { SetDownloadTuning(saved_); }

// Multiplying first keeps precision: 8 processors give 64 / 5 = 12, while 2 give 3, raised to 4.
int DownloadThreadCount(int processors) { return std::max(4, processors * 8 / 5); }

int DefaultThreadCount() {
    const int pinned = pinnedWorkers.load();
    if (pinned > 0) return pinned;
    return DownloadThreadCount(static_cast<int>(std::thread::hardware_concurrency()));
}

void PinDefaultThreadCount(int workers) { pinnedWorkers.store(std::max(0, workers)); }

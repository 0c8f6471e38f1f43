#pragma once
#include <cstdint>

// The largest file the engine plans when the caller names no smaller size.
// The plan and the disk reservation grow with the claimed size, so a size
// probe must not choose them: 16 GiB is the largest size the engine has been
// measured at (under 32 MB resident) and far above any product's installer.
inline constexpr int64_t kMaxContentLength = int64_t{16} << 30;

// Time limits and sizes of the download engine. The defaults are the
// production values; tests install shorter limits with ScopedDownloadTuning
// instead of waiting out the real ones.
struct DownloadTuning {
    int64_t noSpeedMs = 30000;  // no byte for this long: EC_NoSpeed
    // Fewer bytes than this rate over a whole window: EC_NoSpeed too, so a
    // server that drips a byte at a time cannot hold a download for ever.
    // 1 KiB/s (60 KiB a minute) is far below any link that could bring an
    // installer in hours (a 12 MB one takes over three at that rate), and the
    // window is twice the no-data limit, so a pause that rule allows does not
    // end a download that is otherwise fast.
    int64_t minSpeedBytesPerS = 1024;
    int64_t minSpeedWindowMs = 60000;
    int64_t threadWaitMs = 180000;     // wait for the downloader thread before giving up waiting
    int64_t workerStopWaitMs = 30000;  // wait per worker when the pool stops
    int64_t probeRetryDelayMs = 100;   // pause after a failed size probe
    int64_t watchPassMs = 10;          // pause between two passes of the download watch
    // Longest pause between two dispatch passes; a finished worker ends it at
    // once. (A 1 ms sleep of the system tick lasted about 16 ms.)
    int64_t dispatchPassMs = 10;
    // The pause before the next request after failed transfers, doubled for
    // each further failure without progress, up to the most; so a server
    // that refuses every request is asked a few times a minute, not a
    // hundred times a second.
    int64_t retryBackoffMs = 100;
    int64_t retryBackoffMaxMs = 10000;
    long segmentConnectTimeoutS = 3;  // segment transfers
    long segmentTimeoutS = 20;
    int64_t httpGetTimeoutMs = 5000;               // overall limit of CLibcurlTool::httpGet (server queries)
    int threadCount = 0;                           // 0: from the processor count; > 0 forces, < 0 forces 0
    int64_t maxContentLength = kMaxContentLength;  // a larger probed size is refused
};

DownloadTuning GetDownloadTuning();
void SetDownloadTuning(const DownloadTuning& tuning);

// Installs a tuning for the lifetime of the object and restores the previous one.
class ScopedDownloadTuning {
public:
    explicit ScopedDownloadTuning(const DownloadTuning& tuning);
    ~ScopedDownloadTuning();
    ScopedDownloadTuning(const ScopedDownloadTuning&) = delete;
    ScopedDownloadTuning& operator=(const ScopedDownloadTuning&) = delete;

private:
    DownloadTuning saved_;
};

// Workers for a machine: processors * 8 / 5, at least 4.
int DownloadThreadCount(int processors);

// The worker count of a tuning whose threadCount is 0: this machine's, or
// what a test program pinned so that no test result depends on the machine.
int DefaultThreadCount();
void PinDefaultThreadCount(int workers);  // 0: the machine's again

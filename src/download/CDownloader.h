#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "download/CDownloadTaskManager.h"
#include "download/CDownloadThreadManager.h"

// Progress snapshot; replaced as a whole by each update.
struct DownloadSnapshot {
    int64_t tick = 0;        // OS clock (ms) at the update
    int64_t downloaded = 0;  // the planner's getDownloadedBytes
    std::string speedText = "0.0B/S";
    double percent = 0;  // cut to two decimals
    int64_t downloadTime = 0;
    std::string averageSpeedText = "0.0B/S";
    int32_t retries = 0;
    int64_t received = 0;  // body bytes received, written or not (CPlanTraffic::bodyBytes)

    // Bytes per second: 0 without download time.
    int64_t averageSpeed() const { return downloadTime == 0 ? 0 : downloaded / downloadTime * 1000; }
};

// The driver of one download: owns the plan and the worker pool and runs the
// downloader thread, which hands segments to free workers, retries failed
// ones, keeps the snapshot and saves the task file. Callers on other threads
// read the snapshot, the state and the dispatched flag.
class CDownloader {
public:
    enum DownloaderState : int32_t { DownloaderStop = 0, DownloaderRun = 1, DownloaderIdle = 2 };

    // Starts the downloader thread at once, in DownloaderIdle. sizeLimit: the
    // largest size the caller expects, 0 when it names none (the planner's).
    // events: where the plan's usage events go; not owned.
    CDownloader(report::UsageSink& events, const std::string& remoteUrl, const std::string& localPath,
                const std::string& taskFilePath, int threadCount, int64_t sizeLimit = 0);
    // Stops and joins the downloader thread if it still runs, then releases.
    ~CDownloader();
    CDownloader(const CDownloader&) = delete;
    CDownloader& operator=(const CDownloader&) = delete;

    // Opens the output file, starts the workers and loads or makes the plan.
    int downloadInit(const std::string& category);
    int startDownload();
    // Transfers in flight are cut short; their progress is kept.
    int stopDownload();
    // Frees the plan and the pool. Waits for the downloader thread first if
    // it still runs (asking it to stop): nothing is freed under it.
    int releaseDownload();
    // On the downloader thread.
    void updateDownloadInfo();
    std::string getCdnReport() const;

    DownloadSnapshot downloadInfo() const;
    int32_t state() const { return m_state.load(); }
    bool dispatched() const { return m_dispatched.load(); }
    // True once the downloader thread has ended (waits up to limitMs of the OS clock).
    bool waitForThread(int64_t limitMs);
    // Blocks until the downloader thread has ended.
    void joinThread();
    // Returns after about ms, or earlier when the state changes or the thread ends.
    void waitForEvent(int64_t ms);

    int64_t contentLength() const { return m_planner.contentLength(); }
    int taskCount() const { return m_planner.taskCount(); }
    bool remoteChanged() const { return m_planner.identity().changed.load(); }
    const CPlanTraffic& traffic() const { return m_planner.traffic(); }

private:
    // Most segments asked for in one request.
    static constexpr size_t kMaxRunSegments = 256;

    void downloaderThread();
    void dispatch();
    // After failed transfers: the next dispatch waits, twice as long for each
    // pass that failed again without a byte of progress in between.
    void backOff(int failed);
    // The one place the state changes; logs old -> new.
    void setState(int32_t next);
    void notifyWatchers();

    int m_threadCount;
    std::atomic<int32_t> m_state{DownloaderIdle};
    std::atomic<bool> m_dispatched{false};
    CDownloadTaskManager m_planner;
    CDownloadThreadManager m_pool;

    mutable std::mutex m_infoMutex;
    DownloadSnapshot m_info;

    std::thread m_thread;
    std::mutex m_eventMutex;
    std::condition_variable m_eventCv;
    uint64_t m_events = 0;       // guarded by m_eventMutex
    bool m_threadEnded = false;  // guarded by m_eventMutex
    double m_lastPercent = 0;    // downloader thread only
    int m_failStreak = 0;        // downloader thread only, as the two below
    int64_t m_bytesAtFailure = 0;
    int64_t m_holdUntil = 0;  // OS clock ms before which nothing is dispatched
};

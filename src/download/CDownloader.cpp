#include "download/CDownloader.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "download/CDownloadThread.h"
#include "download/DownloadTuning.h"
#include "download/EnumErrorCode.h"
#include "download/Waits.h"
#include "download/formatSize.h"
#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Os.h"

namespace {
const char* StateName(int32_t s) {
    switch (s) {
        case CDownloader::DownloaderStop: return "DownloaderStop";
        case CDownloader::DownloaderRun: return "DownloaderRun";
        case CDownloader::DownloaderIdle: return "DownloaderIdle";
        default: return "?";
    }
}
}  // namespace

CDownloader::CDownloader(report::UsageSink& events, const std::string& remoteUrl, const std::string& localPath,
                         const std::string& taskFilePath, int threadCount, int64_t sizeLimit)
    : m_threadCount(threadCount), m_planner(events, remoteUrl, localPath, taskFilePath, sizeLimit),
      m_pool(localPath, m_planner.source()) {
    m_info.tick = platform::Os().clock->NowMs();
    m_planner.setDataSync([this] { return m_pool.syncOutput(); });
    try {
        m_thread = std::thread([this] { downloaderThread(); });
    } catch (const std::system_error& e) {
        LOG(INFO) << " Downloader thread not started: " << e.code().value();
        std::lock_guard<std::mutex> lock(m_eventMutex);
        m_threadEnded = true;
    }
}

CDownloader::~CDownloader() { releaseDownload(); }

int CDownloader::downloadInit(const std::string& category) {
    if (!m_thread.joinable()) {
        LOG(INFO) << " [Error]: "
                  << " createThreads is empty";
        return EC_NoThreads;
    }
    const int created = m_pool.createThreads(m_threadCount);
    if (created == -1) return EC_OpenLocalFileFailed;
    if (created == 0) {
        LOG(INFO) << " [Error]: "
                  << " createThreads is empty";
        return EC_NoThreads;
    }
    // A plan describes bytes in the output file; without the file it lies.
    if (m_pool.outputCreated() && m_planner.taskFileExists()) {
        LOG(INFO) << " Output file was missing; its task file is discarded";
        std::remove(m_planner.taskFilePath().c_str());
    }
    const int rc = m_planner.loadDownloadTask(category);
    if (rc != EC_Success) {
        LOG(INFO) << " [Error]: "
                  << "error to loadDownloadTask";
        // An empty file made for a plan that never came would look like a
        // leftover download to the next run.
        if (m_pool.outputCreated()) std::remove(m_planner.localPath().c_str());
        return rc;
    }
    // A file at full size is kept (and resumed) by the next run's leftover check.
    if (!m_pool.extendOutput(m_planner.contentLength()))
        LOG(INFO) << " Output file not extended to " << m_planner.contentLength();
    m_dispatched.store(false);
    return EC_Success;
}

int CDownloader::startDownload() {
    setState(DownloaderRun);
    return 1;
}

int CDownloader::stopDownload() {
    m_pool.setAborting(true);
    setState(DownloaderStop);
    return 1;
}

int CDownloader::releaseDownload() {
    if (m_thread.joinable()) {
        bool ended;
        {
            std::lock_guard<std::mutex> lock(m_eventMutex);
            ended = m_threadEnded;
        }
        if (!ended) {
            LOG(INFO) << " Release while the downloader thread runs; stopping it first";
            stopDownload();
        }
        m_thread.join();
    }
    m_planner.waitForSaves();  // a save flushes the pool's output file
    m_planner.clearTasks();
    m_pool.closeThreads();
    m_state.store(DownloaderIdle);
    std::lock_guard<std::mutex> lock(m_infoMutex);
    m_info.tick = platform::Os().clock->NowMs();
    return 1;
}

void CDownloader::setState(int32_t next) {
    const int32_t old = m_state.exchange(next);
    if (old != next) LOG(INFO) << " Downloader state: " << StateName(old) << " -> " << StateName(next);
    notifyWatchers();
}

void CDownloader::notifyWatchers() {
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        ++m_events;
    }
    m_eventCv.notify_all();
}

DownloadSnapshot CDownloader::downloadInfo() const {
    std::lock_guard<std::mutex> lock(m_infoMutex);
    return m_info;
}

bool CDownloader::waitForThread(int64_t limitMs) {
    std::unique_lock<std::mutex> lock(m_eventMutex);
    return download_detail::WaitWithLimit(m_eventCv, lock, limitMs, [this] { return m_threadEnded; });
}

void CDownloader::joinThread() {
    if (m_thread.joinable()) m_thread.join();
}

void CDownloader::waitForEvent(int64_t ms) {
    std::unique_lock<std::mutex> lock(m_eventMutex);
    const uint64_t seen = m_events;
    download_detail::WaitWithLimit(m_eventCv, lock, ms, [&] { return m_events != seen || m_threadEnded; });
}

void CDownloader::updateDownloadInfo() {
    platform::Clock& clock = *platform::Os().clock;
    const int64_t now = clock.NowMs();
    const int64_t downloaded = m_planner.getDownloadedBytes();
    DownloadSnapshot prev;
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        prev = m_info;
    }
    if (now == prev.tick && downloaded == prev.downloaded && m_planner.traffic().bodyBytes.load() == prev.received)
        return;
    const int64_t elapsed = now - prev.tick;
    DownloadSnapshot next;
    next.tick = now;
    next.downloaded = downloaded;
    next.downloadTime = m_planner.addDownloadTime(static_cast<int32_t>(elapsed));
    // Bytes counted within the same millisecond still count; only the speed
    // over no time at all is left as it was.
    next.speedText =
        elapsed > 0 ? FuntionImpl::formatSize((downloaded - prev.downloaded) * 1000 / elapsed) + "/S" : prev.speedText;
    const int64_t length = m_planner.contentLength();
    // Whole hundredths in integers: 1001 of 1000 bytes is 100.1, not 100.09.
    next.percent = length > 0 ? static_cast<double>(downloaded * 10000 / length) / 100.0 : 0.0;
    next.averageSpeedText = FuntionImpl::formatSize(next.averageSpeed()) + "/S";
    next.retries = m_planner.getRetryCount();
    next.received = m_planner.traffic().bodyBytes.load();
    m_lastPercent = next.percent;
    std::lock_guard<std::mutex> lock(m_infoMutex);
    m_info = std::move(next);
}

std::string CDownloader::getCdnReport() const {
    const CDeliveryTexts& cdn = m_planner.source().cdn;
    std::string segments;
    for (CTask* base : m_planner.dispatchedTasks()) {
        if (const std::string text = cdn.of(base->id.load()); !text.empty()) segments += text + ";";
    }
    if (segments.empty()) return {};
    return "T(" + cdn.probe() + ");C(" + segments + ")";
}

// Shares the pending segments among the free workers as runs, one request
// each. With nothing pending, a free worker takes the tail of the longest
// run in flight, so the end of the file still spreads over every connection.
void CDownloader::dispatch() {
    // A server that honours no ranges: one stream at a time, once nothing else runs.
    if (m_planner.traffic().wholeFileOnly.load()) {
        if (!m_pool.hasBusyThreads() && m_pool.hasFreeThreads() && m_planner.hasPendingTasks())
            m_pool.giveRun(m_planner.getStreamRun());
        return;
    }
    if (!m_planner.hasPendingTasks() && m_pool.hasFreeThreads()) {
        if (!m_pool.takeBackTail().empty()) m_planner.recycleFailedTasks();
    }
    // An equal share for every worker that has no run left to write, free or
    // soon free: the first to come back must not take the others' part.
    const size_t takers = m_pool.workersWithoutRun();
    const size_t share =
        std::clamp<size_t>((m_planner.pendingTasks().size() + takers - 1) / takers, 1, kMaxRunSegments);
    // Every request carries the remote file's identity (If-Range) and every
    // answer's identity is checked, so an answer from a changed file is
    // refused, never mixed in.
    while (m_planner.hasPendingTasks() && m_pool.hasFreeThreads()) m_pool.giveRun(m_planner.getRun(share));
}

void CDownloader::backOff(int failed) {
    if (failed == 0) return;
    const int64_t bytes = m_planner.getDownloadedBytes();
    if (bytes > m_bytesAtFailure) m_failStreak = 0;
    m_bytesAtFailure = bytes;
    ++m_failStreak;
    const DownloadTuning tuning = GetDownloadTuning();
    const int64_t delay =
        std::min<int64_t>(tuning.retryBackoffMaxMs, tuning.retryBackoffMs << std::min(m_failStreak - 1, 30));
    m_holdUntil = platform::Os().clock->NowMs() + delay;
    LOG(INFO) << " " << failed << " segment transfer(s) failed, " << m_failStreak
              << " time(s) in a row without progress; next request in " << delay << " ms";
}

void CDownloader::downloaderThread() {
    const DownloadTuning tuning = GetDownloadTuning();
    double saveCounter = 0.0;
    for (;;) {
        const int32_t s = m_state.load();
        if (s == DownloaderIdle) {
            std::unique_lock<std::mutex> lock(m_eventMutex);
            download_detail::WaitWithLimit(m_eventCv, lock, -1, [this] { return m_state.load() != DownloaderIdle; });
            continue;
        }
        if (s == DownloaderRun) {
            if (m_lastPercent / 10 > saveCounter) {
                saveCounter += 1;
                m_planner.saveTaskFileAsync();
            }
            if (m_planner.hasUnfinishedTasks() || m_pool.hasBusyThreads()) {
                m_dispatched.store(true);
                m_pool.recycleIdleThreads();
                backOff(m_planner.recycleFailedTasks());
                updateDownloadInfo();
                if (platform::Os().clock->NowMs() >= m_holdUntil) dispatch();
                m_pool.waitForWorkDone(tuning.dispatchPassMs);
            } else {
                int32_t expected = DownloaderRun;
                // The watchers wake on this change; no pause is needed.
                if (m_state.compare_exchange_strong(expected, DownloaderStop)) {
                    LOG(INFO) << " Downloader state: DownloaderRun -> DownloaderStop";
                    notifyWatchers();
                }
                LOG(INFO) << " Download will stop";
            }
            continue;
        }
        // DownloaderStop: let the busy workers end their transfers first.
        while (m_pool.hasBusyThreads()) {
            m_pool.recycleIdleThreads();
            m_planner.recycleFailedTasks();
            updateDownloadInfo();
            if (m_pool.hasBusyThreads()) m_pool.waitForWorkDone(tuning.dispatchPassMs);
        }
        if (!m_planner.isAllFinished()) {
            LOG(INFO) << " Stopping Download,"
                      << "Mission Failed";
            m_planner.saveTaskFile();
        }
        m_pool.stopThreads();
        updateDownloadInfo();
        LOG(INFO) << " Stopping Download,"
                  << "Update DownloadInfo";
        m_planner.saveTaskFile();
        LOG(INFO) << " Download Stopped！";
        break;
    }
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        m_threadEnded = true;
        ++m_events;
    }
    m_eventCv.notify_all();
}

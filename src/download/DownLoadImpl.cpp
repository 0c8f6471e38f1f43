#include "download/DownLoadImpl.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "config/DeliveryHost.h"
#include "download/CDownloader.h"
#include "download/DownloadTuning.h"
#include "download/SizeProbe.h"
#include "download/checkMD5.h"
#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Network.h"
#include "platform/Os.h"
#include "report/Events.h"

namespace fs = std::filesystem;

namespace {

// Re-plans within one call when the file changes on the server under us.
constexpr int kMaxReplans = 2;

// A missing or unreadable file gives -1, which keeps it distinct from an empty one, 0.
int64_t FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

// Waits for the downloader thread; never lets the driver go while it runs.
void WaitForDownloader(CDownloader& d, int64_t limitMs) {
    if (!d.waitForThread(limitMs)) {
        LOG(INFO) << " Downloader thread still running after " << limitMs << " ms; waiting for it to end";
        d.joinThread();
    }
}

// The order matters: stop first so that the wait can end, and take the report before
// releaseDownload. The result is passed through so callers can return this call directly.
int Finish(CDownloader& d, int result, std::string& cdnReport, int64_t limitMs) {
    d.stopDownload();
    WaitForDownloader(d, limitMs);
    cdnReport = d.getCdnReport();
    d.releaseDownload();
    return result;
}

// A leftover file of another size belongs to another download. A failed
// probe, or a size the plan will refuse, proves nothing, so the files stay then.
void RemoveLeftoverOfOtherSize(report::UsageSink& events, const std::string& url, const std::string& localPath,
                               const std::string& taskPath, int64_t sizeLimit) {
    if (FileSize(localPath) < 0) return;
    const int64_t remote = SizeProbe(events, url).size;
    const int64_t onDisk = FileSize(localPath);
    if (remote > 0 && remote <= CDownloadTaskManager::AllowedSize(sizeLimit) && onDisk != remote) {
        LOG(INFO) << " Leftover file of " << onDisk << " bytes, remote " << remote << ": removed";
        std::error_code ec;
        fs::remove(localPath, ec);
        fs::remove(taskPath, ec);
    }
}

// The speed floor, judged over whole windows: one that ends below the floor
// ends the download.
class SpeedFloor {
public:
    SpeedFloor(const DownloadTuning& tuning, int64_t now, int64_t bytes)
        : perS_(tuning.minSpeedBytesPerS), windowMs_(tuning.minSpeedWindowMs), start_(now), bytes_(bytes) {}
    // True, after a log line, when the window that ends now brought too little.
    bool Below(int64_t now, int64_t bytes) {
        const int64_t elapsed = now - start_;
        if (perS_ <= 0 || windowMs_ <= 0 || elapsed < windowMs_) return false;
        const int64_t got = bytes - bytes_;
        start_ = now;
        bytes_ = bytes;
        if (got * 1000 >= perS_ * elapsed) return false;
        LOG(INFO) << " Too slow: " << got << " bytes in " << elapsed << " ms, below " << perS_ << " bytes/s";
        return true;
    }

private:
    int64_t perS_, windowMs_, start_, bytes_;
};

// A download never asks for or takes in more than a few times its file: a
// server that refuses or repeats cannot make it a load generator.
constexpr int64_t kTrafficFactor = 4;
constexpr int64_t kSpareRequests = 16;
constexpr int64_t kSpareBytes = 16 * 1048576;

// What the plan has used beyond its allowance, for the log; empty within it.
std::string OverAllowance(const CDownloader& d) {
    const CPlanTraffic& t = d.traffic();
    const int64_t requests = t.requests.load(), bytes = t.bodyBytes.load();
    const int64_t maxRequests = kTrafficFactor * d.taskCount() + kSpareRequests;
    const int64_t maxBytes = kTrafficFactor * d.contentLength() + kSpareBytes;
    if (requests > maxRequests)
        return std::to_string(requests) + " requests for " + std::to_string(d.taskCount()) + " segments";
    if (bytes > maxBytes)
        return std::to_string(bytes) + " bytes received for a file of " + std::to_string(d.contentLength());
    return {};
}

int ThreadCount(const DownloadTuning& tuning) {
    int threads = tuning.threadCount;
    if (threads == 0) threads = DefaultThreadCount();
    return threads < 0 ? 0 : threads;
}

}  // namespace

int CDownLoadImpl::checkMD5(const std::string& path, const std::string& expectedA, const std::string& expectedB,
                            const std::string& marker) {
    return FuntionImpl::checkMD5(path, expectedA, expectedB, marker);
}

int CDownLoadImpl::SuperDownloadFile(const std::string& url, const std::string& localPath, std::string& cdnReport,
                                     bool mainPackage, bool requireMinSize, int64_t sizeLimit) {
    const DownloadTuning tuning = GetDownloadTuning();
    const std::string taskPath = localPath + ".xml";
    // The rounds end inside watch: with kMaxReplans at 2, rounds 0 and 1 may ask for a new plan
    // and round 2 returns its result, so there are at most three attempts.
    for (int round = 0;; ++round) {
        RemoveLeftoverOfOtherSize(m_events, url, localPath, taskPath, sizeLimit);
        auto d = std::make_unique<CDownloader>(m_events, url, localPath, taskPath, ThreadCount(tuning), sizeLimit);
        const int init = d->downloadInit(mainPackage ? "Download" : "");
        if (init != EC_Success) return Finish(*d, init, cdnReport, tuning.threadWaitMs);

        d->startDownload();
        report::events::SliceDownloading(m_events);
        bool replan = false;
        // A value is a final failure, with the downloader already finished and cdnReport filled.
        // An empty result means either a new plan or a normal stop, told apart by replan.
        if (const std::optional<int> failed = watch(*d, url, round, cdnReport, replan)) return *failed;
        if (replan) {
            std::error_code ec;
            // Without this the next round would resume the plan made for the old remote file. The
            // downloader has already been released by watch, and the next round checks the local
            // file's size again.
            fs::remove(taskPath, ec);
            continue;
        }
        return conclude(*d, url, localPath, requireMinSize, cdnReport);
    }
}

std::optional<int> CDownLoadImpl::watch(CDownloader& d, const std::string& url, int round, std::string& cdnReport,
                                        bool& replan) {
    const DownloadTuning tuning = GetDownloadTuning();
    const bool cdn = FuntionImpl::IsDeliveryHostUrl(url);
    // Both rules count the bytes that arrive, kept or passed over.
    int64_t lastBytes = 0;
    int64_t lastTick = platform::Os().clock->NowMs();
    SpeedFloor floor(tuning, lastTick, d.downloadInfo().received);
    for (;;) {
        if (!platform::Os().network->IsNetworkAlive(url)) {
            LOG(INFO) << "network is  no  alive";
            return Finish(d, EC_NetworkDown, cdnReport, tuning.threadWaitMs);
        }
        const DownloadSnapshot info = d.downloadInfo();
        if (info.received > lastBytes) {
            lastBytes = info.received;
            lastTick = info.tick;
        } else if (info.received == lastBytes && info.tick - lastTick >= tuning.noSpeedMs) {
            LOG(INFO) << "too long no speed:";
            return Finish(d, EC_NoSpeed, cdnReport, tuning.threadWaitMs);
        }
        if (floor.Below(platform::Os().clock->NowMs(), info.received))
            return Finish(d, EC_NoSpeed, cdnReport, tuning.threadWaitMs);
        if (const std::string over = OverAllowance(d); !over.empty()) {
            LOG(INFO) << " Download stopped: " << over << ", more than " << kTrafficFactor << " times the file";
            return Finish(d, EC_TrafficLimit, cdnReport, tuning.threadWaitMs);
        }
        if (d.traffic().streamRefused.load()) {
            LOG(INFO) << " Download stopped: the server honours no ranges and does not send the whole file";
            return Finish(d, EC_RangesRefused, cdnReport, tuning.threadWaitMs);
        }
        if (cdn && info.retries > 3 * d.taskCount()) {
            LOG(INFO) << " ---cdn fail:" << info.retries << " > 3 * " << d.taskCount();
            return Finish(d, EC_CdnFailed, cdnReport, tuning.threadWaitMs);
        }
        if (d.remoteChanged()) {
            LOG(INFO) << " Remote file changed during the download";
            const int result = Finish(d, EC_Incomplete, cdnReport, tuning.threadWaitMs);
            if (round >= kMaxReplans) return result;
            replan = true;
            return std::nullopt;
        }
        if (d.state() == CDownloader::DownloaderStop) return std::nullopt;
        if (m_receiver) m_receiver->OnDownloadProgress(info.downloaded, d.contentLength());
        d.waitForEvent(tuning.watchPassMs);
    }
}

int CDownLoadImpl::conclude(CDownloader& d, const std::string& url, const std::string& localPath, bool requireMinSize,
                            std::string& cdnReport) {
    WaitForDownloader(d, GetDownloadTuning().threadWaitMs);
    cdnReport = d.getCdnReport();
    const DownloadSnapshot last = d.downloadInfo();
    const bool dispatched = d.dispatched();
    const int64_t length = d.contentLength();
    d.releaseDownload();

    if (last.downloaded < length) return EC_Incomplete;
    if (requireMinSize && FileSize(localPath) < 1048576) return EC_FileTooSmall;
    if (dispatched) {
        const double mbps = std::floor(static_cast<double>(last.averageSpeed()) / 1048576.0 * 100.0) / 100.0;
        char text[64];
        std::snprintf(text, sizeof text, "%.1fMB/s", mbps);
        LOG(INFO) << " Average speed: " << text;
        report::events::AverageSpeed(m_events, FuntionImpl::IsDeliveryHostUrl(url), text);
        return EC_Success;
    }
    if (m_receiver) m_receiver->OnDownloadProgress(length, length);
    return EC_Success;
}

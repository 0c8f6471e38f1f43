#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "download/CTaskManager.h"
#include "download/DownloadSource.h"
#include "download/SharedText.h"
#include "download/TaskFile.h"
#include "report/UsageSink.h"

// One 1 MiB segment of the output file: its range, the bytes written into
// it, its state and its failed attempts. Where its bytes come from and what
// the server said about them belong to the whole plan (CDownloadSource).
// Workers change only their own segment's progress, status and attempts.
// One cache line each: the transfer thread moves a segment's next byte while
// the driver reads every segment each pass, and two segments sharing a line
// made a 1 GiB loopback download about 7 % slower.
class alignas(64) CDownloadTask : public CTask {
public:
    int64_t startPos = 0;                  // "StartPos"
    int64_t endPos = 0;                    // "EndPos": last byte, or the file size for the last segment
    std::atomic<int32_t> requestTimes{0};  // failed transfer attempts

    // fileSize: the plan's; an end at or past it is the file size itself.
    void setRange(int64_t start, int64_t end, int64_t fileSize) {
        startPos = start;
        endPos = end;
        m_endsAtSize = end >= fileSize;
    }
    // One past the segment's last byte.
    int64_t limit() const { return m_endsAtSize ? endPos : endPos + 1; }
    // Offset of the next byte to write; the segment is complete at limit().
    int64_t nextByte() const { return m_next.load(std::memory_order_acquire); }
    // Called after the bytes before pos are in the output file.
    void setNextByte(int64_t pos) { m_next.store(pos, std::memory_order_release); }
    bool isComplete() const { return nextByte() >= limit(); }

    // "DownloadedPos" as stored: equals EndPos only when complete. A segment
    // one byte short stores EndPos - 1, so it is fetched again, never taken
    // for complete.
    int64_t downloadedPos() const;
    // From a stored "DownloadedPos" (clamped to the segment).
    void setDownloadedPos(int64_t pos);

private:
    bool m_endsAtSize = false;  // endPos is one past the last byte
    std::atomic<int64_t> m_next{0};
};

// Turns a remote file into 1 MiB segments with a resumable task file beside
// the output file, and keeps what the segments share (source()). Used by one
// thread at a time; workers touch only their own segments and the source.
class CDownloadTaskManager : public CTaskManager {
public:
    static constexpr int64_t kSegmentSize = 1048576;

    // sizeLimit: the largest size the caller expects (the download
    // information's file size), 0 when it names none. A larger probed size is
    // refused before anything is planned.
    // events: where the size probe's usage events go; not owned.
    CDownloadTaskManager(report::UsageSink& events, const std::string& remoteUrl, const std::string& localPath,
                         const std::string& taskFilePath, int64_t sizeLimit = 0);
    // Waits for a save in progress.
    ~CDownloadTaskManager() override;

    int loadDownloadTask(const std::string& category);
    int generateDownloadTask(const std::string& category);
    // The size probe (SizeProbe) from remoteUrl, which then names where the
    // answer came from; 0 on failure. Also learns the validators of the
    // answer. cdnResult is left as it was when no CDN answer is seen.
    int64_t getContentLength(int& curlCode, std::string& cdnResult);

    // Replaces the task file atomically; the output file's data is made
    // durable first (see setDataSync). 1, or 0 when nothing was written.
    int saveTaskFile();
    // The same save on the planner's own saving thread, so the caller (the
    // dispatch loop) never waits for the disk. The progress is read now; a
    // save still waiting to start is replaced by the newer one.
    void saveTaskFileAsync();
    // Returns once no save is waiting or running.
    void waitForSaves();
    void readTaskFile();
    // 1 valid, 2 the remote file changed, 3 the plan is not consistent.
    int checkTaskFile();
    int taskFileExists() const;
    void resetTasks();

    // The next pending segment and up to maxSegments - 1 pending segments
    // right after it in the file, none of them started, for one request. Each
    // is dispatched as getTask does. Empty when nothing is pending.
    std::vector<CDownloadTask*> getRun(size_t maxSegments);
    // The run of one stream of the whole file: the first pending segment by
    // position and every pending one after it without a gap.
    std::vector<CDownloadTask*> getStreamRun();

    int64_t getDownloadedBytes() const;
    int getRetryCount() const;
    int64_t addDownloadTime(int32_t ms);

    // Flushes the output file to disk; called by saveTaskFile before it
    // writes a plan that counts the flushed bytes. Returns false on failure.
    void setDataSync(std::function<bool()> sync) { m_dataSync = std::move(sync); }

    const std::string& remoteUrl() const { return m_remoteUrl; }
    const std::string& localPath() const { return m_localPath.str(); }
    const std::string& taskFilePath() const { return m_taskFilePath; }
    int64_t contentLength() const { return m_source.contentLength.load(); }
    // The largest size a plan may have: the caller's limit, never above the
    // tuning's maxContentLength.
    int64_t allowedSize() const { return AllowedSize(m_sizeLimit); }
    static int64_t AllowedSize(int64_t sizeLimit);
    int64_t downloadTime() const { return m_downloadTime.load(); }
    CPlanTraffic& traffic() { return m_source.traffic; }
    const CPlanTraffic& traffic() const { return m_source.traffic; }
    CRemoteIdentity& identity() { return m_source.identity; }
    const CRemoteIdentity& identity() const { return m_source.identity; }
    // What the workers share: the address, the size, the identity, the
    // traffic and the delivery network's texts.
    CDownloadSource& source() { return m_source; }
    const CDownloadSource& source() const { return m_source; }

private:
    // The task file's content as the plan is now.
    std::optional<TaskFileContent> snapshot() const;
    int writeJob(const TaskFileContent& job);
    void saverLoop();

    report::UsageSink& m_events;
    std::string m_taskFilePath;
    std::string m_remoteUrl;
    SharedText m_localPath;  // as the rows of a plan made here store it
    int64_t m_sizeLimit;
    std::atomic<int64_t> m_downloadTime{0};
    CDownloadSource m_source;
    // The texts the rows of the task file this plan was read from stored, by
    // segment index, written back as they were: each row's output path, and
    // the address of a row already finished then (unset: the source's
    // address, the one its bytes come from now). Empty for a plan made here.
    struct StoredTexts {
        std::optional<SharedText> remotePath;
        SharedText localPath;
    };
    std::vector<StoredTexts> m_stored;
    // Validators seen by the last size probe.
    std::string m_probeEtag, m_probeLastModified;
    std::function<bool()> m_dataSync;

    std::mutex m_saveMutex;
    std::condition_variable m_saveCv;
    std::optional<TaskFileContent> m_pendingSave;  // guarded by m_saveMutex
    bool m_saving = false;                         // guarded by m_saveMutex
    bool m_saverQuit = false;                      // guarded by m_saveMutex
    std::thread m_saver;                           // started by the first asynchronous save
};

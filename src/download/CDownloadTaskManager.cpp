#include "download/CDownloadTaskManager.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <system_error>
#include <vector>

#include "download/DownloadTuning.h"
#include "download/EnumErrorCode.h"
#include "download/SizeProbe.h"
#include "download/TaskFile.h"
#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Os.h"
#include "report/Events.h"

// Turns the next byte to fetch into the position kept in the task file, where endPos means
// complete. For a segment 0 to 99 with only byte 99 missing, the next byte is 99; saved as it is,
// it would read back as finished. It is told as 98 instead, and a resume fetches one byte twice
// rather than leaving one out.
int64_t CDownloadTask::downloadedPos() const {
    const int64_t next = nextByte();
    if (next >= limit()) return endPos;
    if (next >= endPos) return endPos - 1;  // one byte short: not complete
    return next;
}

void CDownloadTask::setDownloadedPos(int64_t pos) {
    // A stored position can lie outside its segment, so it is pulled back in. The upper bound is
    // at least startPos because std::clamp is undefined when its bounds are reversed, as in a
    // damaged row whose end lies before its start.
    pos = std::clamp(pos, startPos, std::max(startPos, endPos));
    setNextByte(pos >= endPos ? limit() : pos);
}

CDownloadTaskManager::CDownloadTaskManager(report::UsageSink& events, const std::string& remoteUrl,
                                           const std::string& localPath, const std::string& taskFilePath,
                                           int64_t sizeLimit)
    : m_events(events), m_taskFilePath(taskFilePath), m_remoteUrl(remoteUrl), m_localPath(localPath),
      m_sizeLimit(sizeLimit) {}

int64_t CDownloadTaskManager::AllowedSize(int64_t sizeLimit) {
    const int64_t cap = GetDownloadTuning().maxContentLength;
    return sizeLimit > 0 ? std::min(sizeLimit, cap) : cap;
}

int64_t CDownloadTaskManager::getContentLength(int& curlCode, std::string& cdnResult) {
    const ProbeResult probe = SizeProbe(m_events, m_remoteUrl);
    m_remoteUrl = probe.url;
    curlCode = probe.curlCode;
    if (!probe.cdnResult.empty()) cdnResult = probe.cdnResult;
    if (probe.answered) {
        m_probeEtag = probe.etag;
        m_probeLastModified = probe.lastModified;
    }
    return probe.size;
}

int CDownloadTaskManager::generateDownloadTask(const std::string& category) {
    const DownloadTuning tuning = GetDownloadTuning();
    std::vector<std::string> records;
    std::string cdnResult;
    int curlCode = 0;
    int64_t size = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        size = getContentLength(curlCode, cdnResult);
        if (size > 0) {
            records.push_back("Success");
            break;
        }
        records.push_back("error:" + std::to_string(curlCode));
        platform::Os().clock->SleepMs(tuning.probeRetryDelayMs);
    }
    while (records.size() < 5) records.push_back("Null");
    const std::string text = records[0] + "/" + records[1] + "/" + records[2] + "/" + records[3] + "/" + records[4];
    if (!category.empty()) report::events::SizeProbes(m_events, text);
    LOG(INFO) << " GetSize: " << category << ", " << text;
    if (size <= 0) {
        LOG(INFO) << " [Error]: "
                  << "Get ContentLength Fail, tried 5 times";
        return curlCode == CURLE_TOO_MANY_REDIRECTS ? EC_TooManyRedirects : EC_GetSizeFailed;
    }
    // Checked before anything is planned: segments, task file and the disk
    // reservation all grow with the size.
    if (const int64_t allowed = allowedSize(); size > allowed) {
        LOG(INFO) << " [Error]: "
                  << "Content length refused: the server claims " << size << " bytes, at most " << allowed
                  << " allowed";
        return EC_SizeRefused;
    }

    m_source.contentLength.store(size);
    m_source.identity.etag = m_probeEtag;
    m_source.identity.lastModified = m_probeLastModified;
    m_source.identity.changed.store(false);
    m_source.address = m_remoteUrl;
    m_source.cdn.clear();
    m_source.cdn.setProbe(cdnResult);
    m_stored.clear();  // every row names the source's address and this output path
    const int64_t count = std::max<int64_t>(1, size / kSegmentSize);
    m_taskCount = static_cast<int32_t>(count);
    for (int64_t k = 1; k <= count; ++k) {
        auto* t = new CDownloadTask;
        t->id.store(static_cast<int32_t>(k));
        t->status.store(TaskWaiting);
        t->setRange((k - 1) * kSegmentSize, k < count ? k * kSegmentSize - 1 : size, size);
        t->setNextByte(t->startPos);
        addTask(t);
    }
    return EC_Success;
}

int CDownloadTaskManager::loadDownloadTask(const std::string& category) {
    if (!taskFileExists()) return generateDownloadTask(category);
    readTaskFile();
    // A file that cannot be parsed needs no case of its own: readTaskFile then adds no task, so
    // the running end in checkTaskFile stays at 0 and the plan is rejected.
    if (checkTaskFile() == 1) {
        LOG(INFO) << " Load tasks from file success!";
        return EC_Success;
    }
    LOG(INFO) << " taskinfo file error";
    resetTasks();
    return generateDownloadTask(category);
}

int CDownloadTaskManager::taskFileExists() const {
    FILE* f = std::fopen(m_taskFilePath.c_str(), "rb");
    if (!f) return 0;
    std::fclose(f);
    return 1;
}

void CDownloadTaskManager::resetTasks() {
    clearTasks();
    m_stored.clear();
    m_source.contentLength.store(0);
    m_downloadTime.store(0);
    m_source.identity.etag.clear();
    m_source.identity.lastModified.clear();
    m_source.identity.changed.store(false);
    m_source.cdn.clear();
}

void CDownloadTaskManager::readTaskFile() {
    const std::optional<TaskFileContent> file = ReadTaskFile(m_taskFilePath);
    if (!file) return;
    m_taskCount = file->taskCount;
    m_source.contentLength.store(file->contentLength);
    m_downloadTime.store(file->downloadTime);
    m_source.identity.etag = file->etag;
    m_source.identity.lastModified = file->lastModified;
    m_stored.reserve(file->rows.size());
    for (const TaskFileContent::Row& row : file->rows) {
        auto* t = new CDownloadTask;
        t->setRange(row.start, row.end, file->contentLength);
        t->status.store(row.status);
        t->id.store(row.id);
        t->requestTimes.store(0);  // the stored count is not taken over
        t->setDownloadedPos(row.downloaded);
        m_stored.push_back({row.remotePath, row.localPath});
        if (t->status.load() == TaskFinished && !t->isComplete()) {
            LOG(INFO) << " Task " << t->id.load() << " saved as finished at " << row.downloaded << ", fetched again";
            t->status.store(TaskWaiting);
        }
        addTask(t);
    }
}

int CDownloadTaskManager::checkTaskFile() {
    int curlCode = 0;
    std::string cdnResult;
    const int64_t size = getContentLength(curlCode, cdnResult);
    if (size != m_source.contentLength.load() || size > allowedSize()) return 2;
    // Another version of the same size: the stored validator differs.
    if (!m_source.identity.etag.empty() && !m_probeEtag.empty()) {
        if (m_source.identity.etag != m_probeEtag) return 2;
    } else if (!m_source.identity.lastModified.empty() && !m_probeLastModified.empty()) {
        if (m_source.identity.lastModified != m_probeLastModified) return 2;
    }
    int64_t expected = 0;
    for (CTask* base : allTasks()) {
        auto* t = static_cast<CDownloadTask*>(base);
        if (t->startPos != (static_cast<int64_t>(t->id.load()) - 1) * kSegmentSize) return 3;
        if (t->startPos != expected || t->endPos < t->startPos) return 3;
        expected = t->endPos + 1;
    }
    if (expected != m_source.contentLength.load() + 1) return 3;
    // A plan written before validators were kept adopts the current ones.
    if (m_source.identity.etag.empty() && m_source.identity.lastModified.empty()) {
        m_source.identity.etag = m_probeEtag;
        m_source.identity.lastModified = m_probeLastModified;
    }
    // Unfinished segments go to the address just probed: a stored one may
    // have expired or now redirect elsewhere.
    m_source.address = m_remoteUrl;
    m_source.cdn.clear();
    m_source.cdn.setProbe(cdnResult);
    for (size_t i = 0; i < allTasks().size() && i < m_stored.size(); ++i)
        if (allTasks()[i]->status.load() != TaskFinished) m_stored[i].remotePath.reset();
    return 1;
}

std::optional<TaskFileContent> CDownloadTaskManager::snapshot() const {
    // Never replace a plan by an empty one.
    if (allTasks().empty() || m_source.contentLength.load() <= 0) return std::nullopt;
    TaskFileContent job;
    job.taskCount = m_taskCount;
    job.contentLength = m_source.contentLength.load();
    job.downloadTime = m_downloadTime.load();
    job.etag = m_source.identity.etag;
    job.lastModified = m_source.identity.lastModified;
    job.rows.reserve(allTasks().size());
    for (size_t i = 0; i < allTasks().size(); ++i) {
        auto* t = static_cast<const CDownloadTask*>(allTasks()[i]);
        // Status before position: a worker moves the position first, so a
        // row never says finished with a short position.
        const int32_t status = t->status.load();
        const int64_t downloaded = t->downloadedPos();
        const StoredTexts* stored = i < m_stored.size() ? &m_stored[i] : nullptr;
        const SharedText& remote = stored && stored->remotePath ? *stored->remotePath : m_source.address;
        job.rows.push_back({t->startPos, t->endPos, downloaded, remote, stored ? stored->localPath : m_localPath,
                            status, t->id.load(), t->requestTimes.load()});
    }
    return job;
}

int CDownloadTaskManager::writeJob(const TaskFileContent& job) {
    // The progress was read before this flush: the file never counts a byte
    // that is not on disk.
    if (m_dataSync && !m_dataSync()) {
        LOG(INFO) << " Save task file: output file not flushed";
        return 0;
    }
    if (!WriteTaskFile(m_taskFilePath, job)) {
        LOG(INFO) << " Save task file failed: " << m_taskFilePath;
        return 0;
    }
    return 1;
}

int CDownloadTaskManager::saveTaskFile() {
    waitForSaves();  // an older save must not land after this one
    const std::optional<TaskFileContent> job = snapshot();
    return job ? writeJob(*job) : 0;
}

void CDownloadTaskManager::saveTaskFileAsync() {
    std::optional<TaskFileContent> job = snapshot();
    if (!job) return;
    std::lock_guard<std::mutex> lock(m_saveMutex);
    m_pendingSave = std::move(job);
    if (!m_saver.joinable()) {
        try {
            m_saver = std::thread([this] { saverLoop(); });
        } catch (const std::system_error&) {
            // No thread: save here instead.
            TaskFileContent now = std::move(*m_pendingSave);
            m_pendingSave.reset();
            writeJob(now);
            return;
        }
    }
    m_saveCv.notify_all();
}

void CDownloadTaskManager::saverLoop() {
    std::unique_lock<std::mutex> lock(m_saveMutex);
    for (;;) {
        m_saveCv.wait(lock, [this] { return m_pendingSave.has_value() || m_saverQuit; });
        if (!m_pendingSave) return;  // quit with nothing left to save
        TaskFileContent job = std::move(*m_pendingSave);
        m_pendingSave.reset();
        m_saving = true;
        lock.unlock();
        writeJob(job);
        lock.lock();
        m_saving = false;
        m_saveCv.notify_all();
    }
}

void CDownloadTaskManager::waitForSaves() {
    std::unique_lock<std::mutex> lock(m_saveMutex);
    m_saveCv.wait(lock, [this] { return !m_pendingSave && !m_saving; });
}

CDownloadTaskManager::~CDownloadTaskManager() {
    {
        // Set under the lock so that the saver cannot miss it between testing its condition and
        // going to sleep. The join must follow, because destroying a thread that is still joinable
        // ends the program; until then writeJob may still call m_dataSync.
        std::lock_guard<std::mutex> lock(m_saveMutex);
        m_saverQuit = true;
    }
    m_saveCv.notify_all();
    if (m_saver.joinable()) m_saver.join();
}

std::vector<CDownloadTask*> CDownloadTaskManager::getRun(size_t maxSegments) {
    std::vector<CDownloadTask*> run;
    if (!hasPendingTasks()) return run;
    run.push_back(static_cast<CDownloadTask*>(getTask()));
    if (run.front()->isComplete()) return run;
    while (run.size() < maxSegments && hasPendingTasks()) {
        const auto* next = static_cast<const CDownloadTask*>(pendingTasks().front());
        const CDownloadTask* last = run.back();
        // The answer is one stream: the next segment must begin where the last
        // one ends and hold no bytes yet.
        if (next->startPos != last->limit() || next->nextByte() != next->startPos) break;
        run.push_back(static_cast<CDownloadTask*>(getTask()));
    }
    return run;
}

std::vector<CDownloadTask*> CDownloadTaskManager::getStreamRun() {
    sortPending([](const CTask* a, const CTask* b) {
        return static_cast<const CDownloadTask*>(a)->startPos < static_cast<const CDownloadTask*>(b)->startPos;
    });
    return getRun(std::numeric_limits<size_t>::max());
}

int64_t CDownloadTaskManager::getDownloadedBytes() const {
    int64_t sum = 0;
    for (CTask* base : allTasks()) {
        const auto* t = static_cast<const CDownloadTask*>(base);
        sum += t->downloadedPos() - t->startPos + 1;
    }
    return sum;
}

int CDownloadTaskManager::getRetryCount() const {
    int sum = 0;
    for (CTask* base : allTasks()) sum += static_cast<const CDownloadTask*>(base)->requestTimes.load();
    return sum;
}

// fetch_add answers the total before the addition; adding ms again gives the total as of this
// call, even when other threads add at the same time.
int64_t CDownloadTaskManager::addDownloadTime(int32_t ms) { return m_downloadTime.fetch_add(ms) + ms; }

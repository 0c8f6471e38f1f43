#include "download/CDownloadThread.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "download/DownloadTuning.h"
#include "download/HeaderText.h"
#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Os.h"

using download_detail::ParseLeadingInt64;
using download_detail::StartsWithNoCase;
using download_detail::Trim;

CDownloadThread::CDownloadThread(int outputFd, CDownloadSource& source, const std::atomic<bool>* abort,
                                 TransferLoop* loop)
    : m_outputFd(outputFd), m_source(source), m_abort(abort), m_transfer(loop) {
    m_gathered.reserve(kGatherBytes);
    if (!m_transfer.hasHandle()) LOG(INFO) << "  m_pCurl init error !!!";
}

// The system thread uses this object's transfer; end it before the transfer goes.
CDownloadThread::~CDownloadThread() { quit(); }

// The run counts as this worker's from here on, before its thread starts on
// it: the next worker's share is measured by what the others still hold.
void CDownloadThread::setRun(std::vector<CDownloadTask*> run) {
    std::lock_guard<std::mutex> lock(m_runMutex);
    m_run = std::move(run);
    m_cursor = 0;
    m_end = m_run.size();
    m_closed = m_run.empty();
}

int CDownloadThread::run() {
    CDownloadTask* first = segment();
    if (!first) return 1;
    {
        std::lock_guard<std::mutex> lock(m_runMutex);
        if (m_run.empty() || m_run.front() != first) {
            m_run.assign(1, first);
            m_end = 1;
        }
        m_cursor = 0;
        m_run.resize(m_end);  // a tail given back before the start is not asked for
        m_closed = first->isComplete();
    }
    if (first->isComplete()) {
        first->status.store(TaskFinished);
        m_run.clear();
        return 1;
    }
    m_runOver = false;
    // Each segment has the time limit a request for it alone would have had.
    m_segmentLimitMs = GetDownloadTuning().segmentTimeoutS * 1000;
    m_segmentDeadline = platform::Os().clock->NowMs() + m_segmentLimitMs;
    m_timedOut = false;
    // One line per segment, as if each were asked for alone.
    for (const CDownloadTask* seg : m_run)
        LOG(INFO) << " Request Range: (" << seg->id.load() << ", " << (seg->endPos - seg->nextByte()) << ") "
                  << seg->nextByte() << "-" << seg->endPos;
    const std::string ifRange = m_source.identity.ifRangeValue();
    // libcurl's limit for the whole request: every segment's time, and the connection's.
    const DownloadTuning tuning = GetDownloadTuning();
    const int64_t limitMs = m_segmentLimitMs > 0 ? m_segmentLimitMs * static_cast<int64_t>(m_run.size()) +
                                                       tuning.segmentConnectTimeoutS * 1000
                                                 : 0;
    // A server that honours no ranges sends the whole file: what is there already is passed over.
    m_stream = m_source.traffic.wholeFileOnly.load();
    m_skip = m_stream ? first->nextByte() : 0;
    m_source.traffic.requests.fetch_add(1);
    const int64_t from = m_stream ? -1 : first->nextByte();
    const int res = m_transfer.fetch(m_source.address, from, m_run.back()->endPos, ifRange, *this, limitMs);
    closeRun(res);
    return 1;
}

void CDownloadThread::closeRun(int result) {
    // What arrived before the answer ended is good: it joins the file.
    writeGathered();
    size_t cursor, end;
    {
        std::lock_guard<std::mutex> lock(m_runMutex);
        m_closed = true;
        cursor = m_cursor;
        end = m_end;
    }
    m_runOver = true;
    // The answer stopped inside this segment: only it failed, the rest of
    // the run goes back to the pending list.
    if (cursor < end) {
        failSegment(m_run[cursor]);
        for (size_t i = cursor + 1; i < end; ++i) m_run[i]->status.store(TaskWaiting);
    } else if (result != 0 && end == m_run.size() && end > 0) {
        // Every byte came, yet the answer went on past the run (a server
        // that ignored the range) or broke: counted against its last segment.
        failSegment(m_run[end - 1]);
    }
    m_run.clear();
}

void CDownloadThread::failSegment(CDownloadTask* seg) {
    seg->requestTimes.fetch_add(1);
    seg->status.store(TaskFailed);
}

bool CDownloadThread::nextSegment() {
    CDownloadTask* seg = m_run[m_cursor];
    // Start writing the segment back now, so the flush before each task-file
    // save finds little left to do.
    sync_file_range(m_outputFd, seg->startPos, seg->limit() - seg->startPos, SYNC_FILE_RANGE_WRITE);
    seg->status.store(TaskFinished);
    m_segmentDeadline = platform::Os().clock->NowMs() + m_segmentLimitMs;
    std::lock_guard<std::mutex> lock(m_runMutex);
    ++m_cursor;
    // The end may have moved closer meanwhile (giveBackTail), never past the cursor.
    m_runOver = m_cursor >= m_end;
    return !m_runOver;
}

bool CDownloadThread::aborting() const {
    if (m_abort && m_abort->load(std::memory_order_relaxed)) return true;
    if (m_segmentLimitMs <= 0 || platform::Os().clock->NowMs() < m_segmentDeadline) return false;
    if (!m_timedOut) {
        m_timedOut = true;
        const CDownloadTask* seg = current();
        LOG(INFO) << " Task " << (seg ? seg->id.load() : 0) << ": not complete after " << m_segmentLimitMs
                  << " ms, transfer ended";
    }
    return true;
}

std::vector<CDownloadTask*> CDownloadThread::giveBackTail() {
    std::lock_guard<std::mutex> lock(m_runMutex);
    if (m_closed || m_end <= m_cursor + 1) return {};
    const size_t left = m_end - m_cursor - 1;
    const size_t keep = m_cursor + 1 + left / 2;
    std::vector<CDownloadTask*> tail(m_run.begin() + static_cast<std::ptrdiff_t>(keep),
                                     m_run.begin() + static_cast<std::ptrdiff_t>(m_end));
    for (CDownloadTask* seg : tail) seg->status.store(TaskWaiting);
    m_end = keep;
    return tail;
}

size_t CDownloadThread::segmentsLeft() const {
    std::lock_guard<std::mutex> lock(m_runMutex);
    return m_closed || m_end <= m_cursor + 1 ? 0 : m_end - m_cursor - 1;
}

void CDownloadThread::onRequest(int64_t from) {
    m_response = Response{};
    m_requestFrom = from;
}

// Decides on the first body byte whether the answer may be written at the
// segment's position: a range answer must start where we asked, a whole-file
// answer is only right for a segment that starts at 0, and an answer from
// another version of the file is never written.
bool CDownloadThread::acceptAnswer() {
    const Response& r = m_response;
    CDownloadTask* seg = segment();
    const int64_t from = m_requestFrom;
    CRemoteIdentity& id = m_source.identity;
    bool differs = false;
    if (!id.etag.empty() && !r.etag.empty()) differs = r.etag != id.etag;
    else if (!id.lastModified.empty() && !r.lastModified.empty()) differs = r.lastModified != id.lastModified;
    if (differs) {
        id.changed.store(true);
        LOG(INFO) << " Task " << seg->id.load() << ": remote file changed, ETag " << r.etag << " was " << id.etag;
        return false;
    }
    return m_stream ? acceptStreamAnswer(seg) : acceptRangeAnswer(seg, from);
}

// A range must come as asked. A whole-file answer still fits a segment that
// starts at 0; either way the server honours no ranges, and the rest of the
// file comes as one stream.
bool CDownloadThread::acceptRangeAnswer(CDownloadTask* seg, int64_t from) {
    const Response& r = m_response;
    if (r.code == 206 && r.rangeStart == from) return true;
    if (r.code == 206)
        LOG(INFO) << " Task " << seg->id.load() << ": answer range starts at " << r.rangeStart << ", asked " << from;
    else LOG(INFO) << " Task " << seg->id.load() << ": answer " << r.code << " refused for range from " << from;
    if ((r.code == 200 || r.code == 206) && m_source.traffic.refuseRanges())
        LOG(INFO) << " The server does not honour ranges: the rest of the file comes as one stream";
    return r.code == 200 && from == 0;
}

// The whole file, at the planned size (or without a length: the plan knows
// it). Anything else means the file cannot be had from this server.
bool CDownloadThread::acceptStreamAnswer(CDownloadTask* seg) {
    const Response& r = m_response;
    const int64_t size = m_source.contentLength.load();
    if (r.code == 200 && (r.contentLength < 0 || r.contentLength == size)) return true;
    LOG(INFO) << " Task " << seg->id.load() << ": answer " << r.code << " of " << r.contentLength
              << " bytes to the request of the whole file of " << size
              << "; the server sends neither ranges nor the whole file";
    m_source.traffic.streamRefused.store(true);
    return false;
}

// The bytes are gathered and written when the gathering is full, when the
// segment is full, at each progress call and when the transfer ends; a byte
// counts for its segment only once it is in the file.
size_t CDownloadThread::onBody(const char* data, size_t n) {
    m_source.traffic.bodyBytes.fetch_add(static_cast<int64_t>(n));
    if (!m_response.checked) {
        m_response.checked = true;
        if (!acceptAnswer()) {
            m_response.rejected = true;
            return 0;
        }
    }
    size_t taken = 0;
    if (m_skip > 0) {
        taken = static_cast<size_t>(std::min<int64_t>(m_skip, static_cast<int64_t>(n)));
        m_skip -= static_cast<int64_t>(taken);
        // Passing over bytes is progress: the segment's time starts when its own bytes do.
        m_segmentDeadline = platform::Os().clock->NowMs() + m_segmentLimitMs;
    }
    while (taken < n) {
        CDownloadTask* seg = current();
        if (!seg) break;  // past the run's end (cut short, or a whole-file answer)
        const int64_t room = seg->limit() - seg->nextByte() - static_cast<int64_t>(m_gathered.size());
        const size_t take = static_cast<size_t>(
            std::clamp<int64_t>(room, 0, static_cast<int64_t>(std::min(n - taken, kGatherBytes - m_gathered.size()))));
        m_gathered.insert(m_gathered.end(), data + taken, data + taken + take);
        taken += take;
        if (static_cast<int64_t>(take) < room && m_gathered.size() < kGatherBytes) continue;
        if (!writeGathered()) return 0;
        if (seg->isComplete() && !nextSegment()) break;
    }
    return taken;
}

bool CDownloadThread::writeGathered() {
    if (m_gathered.empty()) return true;
    CDownloadTask* seg = current();
    const size_t n = m_gathered.size();
    const size_t written = seg ? writeSegment(seg, m_gathered.data(), n) : 0;
    m_gathered.clear();
    return written == n;
}

bool CDownloadThread::onProgress() { return !writeGathered() || aborting(); }

// Positional writes: segments never share a file position, so no lock is
// needed, and the position only counts bytes that reached the file.
size_t CDownloadThread::writeSegment(CDownloadTask* seg, const char* data, size_t n) {
    const int64_t next = seg->nextByte();
    const int64_t room = seg->limit() - next;
    const size_t want = room <= 0 ? 0 : static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), room));
    size_t written = 0;
    while (written < want) {
        const ssize_t w = pwrite(m_outputFd, data + written, want - written,
                                 static_cast<off_t>(next + static_cast<int64_t>(written)));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        written += static_cast<size_t>(w);
    }
    if (written > 0) seg->setNextByte(next + static_cast<int64_t>(written));
    if (written != want) {
        LOG(INFO) << " Thread: " << std::this_thread::get_id() << " Write Error. Task id：" << seg->id.load()
                  << " Download to:" << seg->downloadedPos() << " Receive:" << n << " Write:" << written
                  << " Task EndPos:" << seg->endPos;
    }
    return written;
}

bool CDownloadThread::onHeaderLine(std::string_view line) {
    if (line.rfind("HTTP/", 0) == 0) {  // a new answer of the redirect chain begins
        m_response = Response{};
        const size_t sp = line.find(' ');
        if (sp != std::string_view::npos) m_response.code = static_cast<long>(ParseLeadingInt64(line.substr(sp + 1)));
        return true;
    }
    if (StartsWithNoCase(line, "Content-Length:")) {
        m_response.contentLength = ParseLeadingInt64(Trim(line.substr(15)));
    } else if (StartsWithNoCase(line, "ETag:")) {
        m_response.etag = Trim(line.substr(5));
    } else if (StartsWithNoCase(line, "Last-Modified:")) {
        m_response.lastModified = Trim(line.substr(14));
    }
    if (m_source.contentLength.load(std::memory_order_relaxed) == 0) return true;
    if (StartsWithNoCase(line, "Content-Range")) return takeContentRange(line);
    noteCdnHeader(line);
    return true;
}

// CDN answers that differ from the probe's are kept for the usage events.
void CDownloadThread::noteCdnHeader(std::string_view line) {
    const int32_t id = segment()->id.load();
    if (StartsWithNoCase(line, "CF-RAY:")) {
        const size_t dash = line.find('-', std::min<size_t>(7, line.size()));
        if (dash == std::string_view::npos) return;
        const std::string code = Trim(line.substr(dash + 1));
        m_source.cdn.change(id, [&code](std::string& t) { t = t.empty() ? code : code + "/" + t; });
    } else if (StartsWithNoCase(line, "CF-Cache-Status:")) {
        const std::string status = Trim(line.substr(std::min<size_t>(17, line.size())));
        m_source.cdn.change(id, [&status](std::string& t) { t = t.empty() ? status : t + "/" + status; });
    }
}

// "Content-Range: bytes first-last/total"; a total other than the probe's
// ends the transfer.
bool CDownloadThread::takeContentRange(std::string_view line) {
    const size_t slash = line.rfind('/');
    if (slash == std::string_view::npos) {
        LOG(INFO) << " HeaderCallback error2: " << Trim(line);
        return false;
    }
    const int64_t total = ParseLeadingInt64(line.substr(slash + 1));
    if (const int64_t size = m_source.contentLength.load(); total != size) {
        LOG(INFO) << " HeaderCallback error1: " << size << " != " << Trim(line);
        return false;
    }
    m_response.rangeTotal = total;
    const size_t digits = line.find_first_of("0123456789", 13);
    if (digits != std::string_view::npos && digits < slash) {
        m_response.rangeStart = ParseLeadingInt64(line.substr(digits));
        const size_t dash = line.find('-', digits);
        if (dash != std::string_view::npos && dash < slash)
            m_response.rangeEnd = ParseLeadingInt64(line.substr(dash + 1));
    }
    return true;
}

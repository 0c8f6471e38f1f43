#include "download/CDownloadThread.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "download/HeaderText.h"
#include "log/Log.h"

using download_detail::ParseLeadingInt64;
using download_detail::StartsWithNoCase;
using download_detail::Trim;

CDownloadThread::CDownloadThread(int outputFd, const std::atomic<bool>* abort)
    : m_outputFd(outputFd), m_abort(abort) {
    if (!m_transfer.hasHandle()) LOG(INFO) << "  m_pCurl init error !!!";
}

// The system thread uses this object's transfer; end it before the transfer goes.
CDownloadThread::~CDownloadThread() { quit(); }

int CDownloadThread::run() {
    CDownloadTask* seg = segment();
    if (!seg) return 1;
    if (seg->isComplete()) {
        seg->status.store(TaskFinished);
        return 1;
    }
    const std::string ifRange = seg->identity ? seg->identity->ifRangeValue() : std::string();
    const int res = m_transfer.fetch(seg->remotePath, seg->id.load(), seg->nextByte(), seg->endPos, ifRange, *this);
    if (res != 0 || !seg->isComplete()) {
        seg->requestTimes.fetch_add(1);
        seg->status.store(TaskFailed);
        return 1;
    }
    // Start writing the segment back now, so the flush before each task-file
    // save finds little left to do.
    sync_file_range(m_outputFd, seg->startPos, seg->limit() - seg->startPos, SYNC_FILE_RANGE_WRITE);
    seg->status.store(TaskFinished);
    return 1;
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
    if (CRemoteIdentity* id = seg->identity) {
        bool differs = false;
        if (!id->etag.empty() && !r.etag.empty())
            differs = r.etag != id->etag;
        else if (!id->lastModified.empty() && !r.lastModified.empty())
            differs = r.lastModified != id->lastModified;
        if (differs) {
            id->changed.store(true);
            LOG(INFO) << " Task " << seg->id.load() << ": remote file changed, ETag " << r.etag << " was "
                      << id->etag;
            return false;
        }
    }
    if (r.code == 206) {
        if (r.rangeStart == from) return true;
        LOG(INFO) << " Task " << seg->id.load() << ": answer range starts at " << r.rangeStart << ", asked "
                  << from;
        return false;
    }
    if (r.code == 200 && from == 0) return true;
    LOG(INFO) << " Task " << seg->id.load() << ": answer " << r.code << " refused for range from " << from;
    return false;
}

size_t CDownloadThread::onBody(const char* data, size_t n) {
    CDownloadTask* seg = segment();
    if (!m_response.checked) {
        m_response.checked = true;
        if (!acceptAnswer()) {
            m_response.rejected = true;
            return 0;
        }
    }
    // Positional writes: segments never share a file position, so no lock is
    // needed, and the position only counts bytes that reached the file.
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
    if (written != n) {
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
    if (StartsWithNoCase(line, "ETag:")) {
        m_response.etag = Trim(line.substr(5));
    } else if (StartsWithNoCase(line, "Last-Modified:")) {
        m_response.lastModified = Trim(line.substr(14));
    }
    if (segment()->contentLength == 0) return true;
    if (StartsWithNoCase(line, "Content-Range")) return takeContentRange(line);
    noteCdnHeader(line);
    return true;
}

// CDN answers that differ from the probe's are kept for the usage events.
void CDownloadThread::noteCdnHeader(std::string_view line) {
    CDownloadTask* seg = segment();
    if (StartsWithNoCase(line, "CF-RAY:")) {
        const size_t dash = line.find('-', std::min<size_t>(7, line.size()));
        if (dash == std::string_view::npos) return;
        const std::string code = Trim(line.substr(dash + 1));
        seg->segmentCdnResult = seg->segmentCdnResult.empty() ? code : code + "/" + seg->segmentCdnResult;
    } else if (StartsWithNoCase(line, "CF-Cache-Status:")) {
        const std::string status = Trim(line.substr(std::min<size_t>(17, line.size())));
        seg->segmentCdnResult = seg->segmentCdnResult.empty() ? status : seg->segmentCdnResult + "/" + status;
    } else {
        return;
    }
    if (seg->segmentCdnResult == seg->probeCdnResult) seg->segmentCdnResult.clear();
}

// "Content-Range: bytes first-last/total"; a total other than the probe's
// ends the transfer.
bool CDownloadThread::takeContentRange(std::string_view line) {
    CDownloadTask* seg = segment();
    const size_t slash = line.rfind('/');
    if (slash == std::string_view::npos) {
        LOG(INFO) << " HeaderCallback error2: " << Trim(line);
        return false;
    }
    const int64_t total = ParseLeadingInt64(line.substr(slash + 1));
    if (total != seg->contentLength) {
        LOG(INFO) << " HeaderCallback error1: " << seg->contentLength << " != " << Trim(line);
        return false;
    }
    m_response.rangeTotal = total;
    const size_t digits = line.find_first_of("0123456789", 13);
    if (digits != std::string_view::npos && digits < slash) {
        m_response.rangeStart = ParseLeadingInt64(line.substr(digits));
        const size_t dash = line.find('-', digits);
        if (dash != std::string_view::npos && dash < slash) m_response.rangeEnd = ParseLeadingInt64(line.substr(dash + 1));
    }
    return true;
}

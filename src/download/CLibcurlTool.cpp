#include "download/CLibcurlTool.h"

#include <curl/curl.h>
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string_view>
#include <thread>

#include "config/Log.h"
#include "config/Settings.h"
#include "download/CDownloadThread.h"
#include "download/DownloadTuning.h"
#include "download/HeaderText.h"
#include "transfer/TransferPolicy.h"

using download_detail::ParseLeadingInt64;
using download_detail::StartsWithNoCase;
using download_detail::Trim;

namespace {

struct CappedText {
    std::string* out;
    size_t cap;
};

size_t AppendCapped(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CappedText*>(user);
    const size_t n = size * count;
    if (t->out->size() < t->cap) t->out->append(data, std::min(n, t->cap - t->out->size()));
    return n;
}

size_t AppendAll(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Ends the transfer (write error) as soon as the answer passes the limit,
// so an endless answer never fills the memory.
size_t AppendUpTo(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CappedText*>(user);
    const size_t n = size * count;
    if (n > t->cap - std::min(t->cap, t->out->size())) return 0;
    t->out->append(data, n);
    return n;
}

int AbortWhenStopping(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<CDownloadThread*>(user)->aborting() ? 1 : 0;
}

std::string LineForLog(std::string_view line) { return Trim(line); }

// Decides on the first body byte whether the answer may be written at the
// segment's position: a range answer must start where we asked, a whole-file
// answer is only right for a segment that starts at 0, and an answer from
// another version of the file is never written.
bool AcceptAnswer(CDownloadThread& thread) {
    const CDownloadThread::Response& r = thread.response;
    CDownloadTask* seg = thread.segment();
    const int64_t from = thread.requestFrom;
    if (const CRemoteIdentity* id = seg->identity) {
        bool differs = false;
        if (!id->etag.empty() && !r.etag.empty())
            differs = r.etag != id->etag;
        else if (!id->lastModified.empty() && !r.lastModified.empty())
            differs = r.lastModified != id->lastModified;
        if (differs) {
            seg->identity->changed.store(true);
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

}  // namespace

void CLibcurlTool::GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CLibcurlTool::CLibcurlTool() {
    GlobalInit();
    m_curl = curl_easy_init();
}

CLibcurlTool::~CLibcurlTool() {
    if (m_curl) curl_easy_cleanup(m_curl);
}

int CLibcurlTool::applyTls(CURL* curl) { return transfer::ApplyTransferPolicy(curl); }

int CLibcurlTool::httpDownloadContent(const std::string& url, int64_t from, int64_t to, CDownloadThread* thread) {
    if (!m_curl) {
        LOG(INFO) << " curl easy init fail !!!";
        return CURLE_FAILED_INIT;
    }
    curl_easy_reset(m_curl);
    CDownloadTask* seg = thread->segment();
    const std::string range = std::to_string(from) + "-" + std::to_string(to);
    LOG(INFO) << " Request Range: (" << seg->id.load() << ", " << (to - from) << ") " << range;

    if (int rc = applyTls(m_curl); rc != CURLE_OK) {
        figureError(rc);
        return rc;
    }
    curl_slist* headers = curl_slist_append(nullptr, kUserAgentHeader);
    if (seg->identity) {
        const std::string ifRange = seg->identity->ifRangeValue();
        if (!ifRange.empty()) headers = curl_slist_append(headers, ("If-Range: " + ifRange).c_str());
    }
    const DownloadTuning tuning = GetDownloadTuning();
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(m_curl, CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, tuning.segmentConnectTimeoutS);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, tuning.segmentTimeoutS);
    curl_easy_setopt(m_curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(m_curl, CURLOPT_BUFFERSIZE, kDownloadBufferSize);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &CLibcurlTool::downloadFunc);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, thread);
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &CLibcurlTool::HeaderCallback);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, thread);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, AbortWhenStopping);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, thread);
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);

    thread->response = CDownloadThread::Response{};
    thread->requestFrom = from;
    const CURLcode res = curl_easy_perform(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    if (res != CURLE_OK) figureError(res);
    return res;
}

int CLibcurlTool::GetHeader(const std::string& url, std::string& header, long& responseCode) {
    return httpGet(url, 0, kHeaderBufferSize - 1, 1, header, responseCode);
}

int CLibcurlTool::httpGet(const std::string& url, int64_t from, int64_t to, int headerOnly, std::string& text,
                          long& responseCode) {
    text.clear();
    responseCode = 0;
    if (!m_curl) {
        LOG(INFO) << " curl easy init fail !!!";
        return CURLE_FAILED_INIT;
    }
    curl_easy_reset(m_curl);
    if (int rc = applyTls(m_curl); rc != CURLE_OK) {
        figureError(rc);
        return rc;
    }
    CappedText sink{&text, static_cast<size_t>(std::max<int64_t>(0, to - from))};
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, headerOnly ? 1L : 0L);
    curl_easy_setopt(m_curl, CURLOPT_HEADER, headerOnly ? 1L : 0L);
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(m_curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, AppendCapped);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &sink);
    const CURLcode res = curl_easy_perform(m_curl);
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &responseCode);
    if (res != CURLE_OK) figureError(res);
    return res;
}

int CLibcurlTool::httpGet(const std::string& url, std::string& response, bool logErrors, size_t maxBytes) {
    if (!m_curl) {
        LOG(INFO) << " curl easy init fail !!!";
        return CURLE_FAILED_INIT;
    }
    curl_easy_reset(m_curl);
    if (int rc = applyTls(m_curl); rc != CURLE_OK) {
        if (logErrors) figureError(rc);
        return rc;
    }
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, static_cast<long>(GetDownloadTuning().httpGetTimeoutMs));
    const size_t before = response.size();
    CappedText sink{&response, maxBytes == 0 ? std::string::npos : before + maxBytes};
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, maxBytes == 0 ? AppendAll : AppendUpTo);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, maxBytes == 0 ? static_cast<void*>(&response) : &sink);
    const CURLcode res = curl_easy_perform(m_curl);
    if (res == CURLE_WRITE_ERROR && maxBytes != 0) response.resize(before);
    if (res != CURLE_OK && logErrors) figureError(res);
    return res;
}

int CLibcurlTool::HttpPost(const std::string& url, const std::string& body, std::string& response,
                           const char* caFile) {
    GlobalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        LOG(INFO) << " curl easy init fail !!!";
        return CURLE_FAILED_INIT;
    }
    CURLcode res = static_cast<CURLcode>(applyTls(curl));
    if (res == CURLE_OK) {
        if (caFile && *caFile) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 8L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendAll);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
        res = curl_easy_perform(curl);
    }
    curl_easy_cleanup(curl);
    return res;
}

int CLibcurlTool::figureError(int code) {
    const char* text = nullptr;
    switch (code) {
        case 1: text = " ProtoControl Unsupport!"; break;
        case 2: text = " Init Failed!"; break;
        case 3: text = " Curl RemotePath Error"; break;
        case 4: text = " libcurl InitFailed，Please Try again!"; break;
        case 5: text = " Cannt resovlve proxy!"; break;
        case 6: text = " cannt resovlve server!"; break;
        case 7: text = " Curl Connect Server Error"; break;
        case 8: text = " FTP服务器非法回复"; break;
        case 9: text = " Acess Denied!"; break;
        case 10: text = " FTP连接失败"; break;
        case 11: text = " FTP服务器未知回复"; break;
        case 12: text = " FTP连接超时"; break;
        case 13: text = " Curl unknow error!"; break;
        case 14: text = " Curl unknow error!"; break;
        case 15: text = " 内部故障"; break;
        case 16: text = " HTTP2错误"; break;
        case 17: text = " FTP获取传输类型失败"; break;
        case 18: text = " 服务器返回文件大小非法"; break;
        case 22: text = " HTTP请求错误"; break;
        case 23: text = " 接收数据错误"; break;
        case 25: text = " 上传数据错误"; break;
        case 26: text = " 本地文件读取错误"; break;
        case 27: text = " 内存不足"; break;
        case 28: text = " Curl Time out"; break;
        case 30: text = " FTP端口失败"; break;
        case 33: text = " 请求的数据范围错误"; break;
        default: break;
    }
    if (text)
        LOG(INFO) << text;
    else
        LOG(INFO) << " Curl Else Error: " << code;
    return 1;
}

size_t CLibcurlTool::downloadFunc(char* data, size_t size, size_t count, void* user) {
    auto* thread = static_cast<CDownloadThread*>(user);
    CDownloadTask* seg = thread->segment();
    const size_t n = size * count;
    CDownloadThread::Response& r = thread->response;
    if (!r.checked) {
        r.checked = true;
        if (!AcceptAnswer(*thread)) {
            r.rejected = true;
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
        const ssize_t w = pwrite(thread->outputFile(), data + written, want - written,
                                 static_cast<off_t>(next + static_cast<int64_t>(written)));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        written += static_cast<size_t>(w);
    }
    if (written > 0) seg->setNextByte(next + static_cast<int64_t>(written));
    if (written != n) {
        LOG(INFO) << " Thread: " << std::this_thread::get_id() << " Write Error. Task id：" << seg->id.load()
                  << " Download to:" << seg->downloadedPos() << " Receive:" << count << " Write:" << written
                  << " Task EndPos:" << seg->endPos;
    }
    return written;
}

size_t CLibcurlTool::HeaderCallback(char* data, size_t size, size_t count, void* user) {
    auto* thread = static_cast<CDownloadThread*>(user);
    CDownloadTask* seg = thread->segment();
    const size_t n = size * count;
    const std::string_view line(data, n);
    CDownloadThread::Response& r = thread->response;

    if (line.rfind("HTTP/", 0) == 0) {  // a new answer of the redirect chain begins
        r = CDownloadThread::Response{};
        const size_t sp = line.find(' ');
        if (sp != std::string_view::npos) r.code = static_cast<long>(ParseLeadingInt64(line.substr(sp + 1)));
        return n;
    }
    if (StartsWithNoCase(line, "ETag:")) {
        r.etag = Trim(line.substr(5));
    } else if (StartsWithNoCase(line, "Last-Modified:")) {
        r.lastModified = Trim(line.substr(14));
    }
    if (seg->contentLength == 0) return n;

    if (StartsWithNoCase(line, "CF-RAY:")) {
        const size_t dash = line.find('-', std::min<size_t>(7, line.size()));
        if (dash != std::string_view::npos) {
            const std::string code = Trim(line.substr(dash + 1));
            seg->segmentCdnResult = seg->segmentCdnResult.empty() ? code : code + "/" + seg->segmentCdnResult;
            if (seg->segmentCdnResult == seg->probeCdnResult) seg->segmentCdnResult.clear();
        }
    } else if (StartsWithNoCase(line, "CF-Cache-Status:")) {
        const std::string status = Trim(line.substr(std::min<size_t>(17, line.size())));
        seg->segmentCdnResult = seg->segmentCdnResult.empty() ? status : seg->segmentCdnResult + "/" + status;
        if (seg->segmentCdnResult == seg->probeCdnResult) seg->segmentCdnResult.clear();
    } else if (StartsWithNoCase(line, "Content-Range")) {
        const size_t slash = line.rfind('/');
        if (slash == std::string_view::npos) {
            LOG(INFO) << " HeaderCallback error2: " << LineForLog(line);
            return 0;
        }
        const int64_t total = ParseLeadingInt64(line.substr(slash + 1));
        if (total != seg->contentLength) {
            LOG(INFO) << " HeaderCallback error1: " << seg->contentLength << " != " << LineForLog(line);
            return 0;
        }
        r.rangeTotal = total;
        // "Content-Range: bytes first-last/total"
        const size_t digits = line.find_first_of("0123456789", 13);
        if (digits != std::string_view::npos && digits < slash) {
            r.rangeStart = ParseLeadingInt64(line.substr(digits));
            const size_t dash = line.find('-', digits);
            if (dash != std::string_view::npos && dash < slash) r.rangeEnd = ParseLeadingInt64(line.substr(dash + 1));
        }
    }
    return n;
}

#include "download/SegmentTransfer.h"

#include <curl/curl.h>

#include "download/CLibcurlTool.h"
#include "download/DownloadTuning.h"
#include "download/TransferLoop.h"
#include "log/Log.h"
#include "transfer/TransferPolicy.h"

namespace {

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    return static_cast<ISegmentSink*>(user)->onBody(data, size * count);
}

// Returning anything but n makes libcurl end the transfer with a write error, which is how the
// sink refuses a response by its headers. The line is not null-terminated, hence the explicit
// length.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    const size_t n = size * count;
    return static_cast<ISegmentSink*>(user)->onHeaderLine(std::string_view(data, n)) ? n : 0;
}

// A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<ISegmentSink*>(user)->onProgress() ? 1 : 0;
}

}  // namespace

SegmentTransfer::SegmentTransfer(TransferLoop* loop) : m_loop(loop) {
    transfer::GlobalInit();
    m_curl = curl_easy_init();
}

SegmentTransfer::~SegmentTransfer() {
    if (m_curl) curl_easy_cleanup(m_curl);
}

int SegmentTransfer::fetch(const std::string& url, int64_t from, int64_t to, const std::string& ifRange,
                           ISegmentSink& sink, int64_t limitMs) {
    if (!m_curl) {
        LOG(INFO) << " curl easy init fail !!!";
        return CURLE_FAILED_INIT;
    }
    const bool ranged = from >= 0;
    const std::string range = ranged ? std::to_string(from) + "-" + std::to_string(to) : std::string();

    const DownloadTuning tuning = GetDownloadTuning();
    transfer::RequestOptions options;
    options.connectTimeoutS = tuning.segmentConnectTimeoutS;
    // The caller's limit grows with the run's segments; the sink also ends a
    // single segment that takes too long (ISegmentSink::onProgress).
    options.timeoutMs = static_cast<long>(limitMs);
    options.http11 = true;
    if (CURLcode rc = transfer::PrepareRequest(m_curl, url, options); rc != CURLE_OK) {
        CLibcurlTool::figureError(rc);
        return rc;
    }
    curl_slist* headers = curl_slist_append(nullptr, kUserAgentHeader);
    if (ranged && !ifRange.empty()) headers = curl_slist_append(headers, ("If-Range: " + ifRange).c_str());
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers);
    if (ranged) curl_easy_setopt(m_curl, CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(m_curl, CURLOPT_BUFFERSIZE, kDownloadBufferSize);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, &sink);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);

    sink.onRequest(ranged ? from : 0);
    const auto res = static_cast<CURLcode>(m_loop ? m_loop->perform(m_curl) : curl_easy_perform(m_curl));
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    if (res != CURLE_OK) CLibcurlTool::figureError(res);
    return res;
}

#include "download/CLibcurlTool.h"

#include <curl/curl.h>

#include <algorithm>

#include "download/DownloadTuning.h"
#include "log/Log.h"
#include "transfer/TransferPolicy.h"

namespace {

// Header text of a followed chain: each answer keeps its first cap bytes, so a
// long early hop cannot crowd out the final answer, and each answer starts on
// a line of its own.
struct HeaderBlocks {
    std::string* out;
    size_t cap;
    // Offset in out where the current answer begins; cap is counted from here, not from the start
    // of out.
    size_t blockStart = 0;
};

size_t AppendHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HeaderBlocks*>(user);
    const size_t n = size * count;
    // libcurl passes one header line per call, and a status line opens a new answer. The previous
    // answer may have been cut in mid-line, so a line break is added before the new block starts.
    if (n >= 5 && std::string_view(data, 5) == "HTTP/") {
        if (!t->out->empty() && t->out->back() != '\n') t->out->append("\r\n");
        t->blockStart = t->out->size();
    }
    const size_t used = t->out->size() - t->blockStart;
    // With cap 10 and 8 bytes used, a 6-byte line adds 2. The full n is still returned, since a
    // smaller count would make libcurl abort the transfer.
    if (used < t->cap) t->out->append(data, std::min(n, t->cap - used));
    return n;
}

// The log's own words for the codes it names, beside libcurl's
// curl_easy_strerror texts; the log keeps these exactly.
struct CurlText {
    CURLcode code;
    const char* text;
};
constexpr CurlText kCurlTexts[] = {
    {CURLE_UNSUPPORTED_PROTOCOL, " ProtoControl Unsupport!"},
    {CURLE_FAILED_INIT, " Init Failed!"},
    {CURLE_URL_MALFORMAT, " Curl RemotePath Error"},
    {CURLE_NOT_BUILT_IN, " libcurl InitFailed，Please Try again!"},
    {CURLE_COULDNT_RESOLVE_PROXY, " Cannt resovlve proxy!"},
    {CURLE_COULDNT_RESOLVE_HOST, " cannt resovlve server!"},
    {CURLE_COULDNT_CONNECT, " Curl Connect Server Error"},
    {CURLE_WEIRD_SERVER_REPLY, " FTP服务器非法回复"},
    {CURLE_REMOTE_ACCESS_DENIED, " Acess Denied!"},
    {CURLE_FTP_ACCEPT_FAILED, " FTP连接失败"},
    {CURLE_FTP_WEIRD_PASS_REPLY, " FTP服务器未知回复"},
    {CURLE_FTP_ACCEPT_TIMEOUT, " FTP连接超时"},
    {CURLE_FTP_WEIRD_PASV_REPLY, " Curl unknow error!"},
    {CURLE_FTP_WEIRD_227_FORMAT, " Curl unknow error!"},
    {CURLE_FTP_CANT_GET_HOST, " 内部故障"},
    {CURLE_HTTP2, " HTTP2错误"},
    {CURLE_FTP_COULDNT_SET_TYPE, " FTP获取传输类型失败"},
    {CURLE_PARTIAL_FILE, " 服务器返回文件大小非法"},
    {CURLE_HTTP_RETURNED_ERROR, " HTTP请求错误"},
    {CURLE_WRITE_ERROR, " 接收数据错误"},
    {CURLE_UPLOAD_FAILED, " 上传数据错误"},
    {CURLE_READ_ERROR, " 本地文件读取错误"},
    {CURLE_OUT_OF_MEMORY, " 内存不足"},
    {CURLE_OPERATION_TIMEDOUT, " Curl Time out"},
    {CURLE_FTP_PORT_FAILED, " FTP端口失败"},
    {CURLE_RANGE_ERROR, " 请求的数据范围错误"},
};

}  // namespace

CLibcurlTool::CLibcurlTool() {
    // Global setup has to precede the first easy handle. A null handle is not reported here but by
    // prepare, on each request.
    transfer::GlobalInit();
    m_curl = curl_easy_init();
}

CLibcurlTool::~CLibcurlTool() {
    if (m_curl) curl_easy_cleanup(m_curl);
}

// Every request on the shared handle passes here before its own callbacks are set. A missing
// handle is logged even when logErrors is false; that flag silences only setup errors.
int CLibcurlTool::prepare(const std::string& url, const transfer::RequestOptions& options, bool logErrors) {
    if (!m_curl) {
        LOG(INFO) << " curl easy init fail !!!";
        return CURLE_FAILED_INIT;
    }
    const CURLcode rc = transfer::PrepareRequest(m_curl, url, options);
    if (rc != CURLE_OK && logErrors) figureError(rc);
    return rc;
}

namespace {
// Taking 0 of a non-empty body makes libcurl stop with CURLE_WRITE_ERROR; by then the status and
// headers have arrived.
size_t RefuseBody(char*, size_t, size_t, void*) { return 0; }
}  // namespace

int CLibcurlTool::GetHeader(const std::string& url, std::string& header, long& responseCode) {
    return probeHeaders(url, header, responseCode, false);
}

int CLibcurlTool::GetFirstByteHeader(const std::string& url, std::string& header, long& responseCode) {
    return probeHeaders(url, header, responseCode, true);
}

int CLibcurlTool::probeHeaders(const std::string& url, std::string& header, long& responseCode, bool firstByte) {
    header.clear();
    responseCode = 0;
    transfer::RequestOptions options;
    options.connectTimeoutS = 5;
    options.timeoutS = 20;
    options.http11 = true;
    m_lastResponseCode = 0;
    m_lastErrorText.clear();
    if (int rc = prepare(url, options, true); rc != CURLE_OK) {
        m_lastErrorText = curl_easy_strerror(static_cast<CURLcode>(rc));
        return rc;
    }
    char reason[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, reason);
    HeaderBlocks sink{&header, kHeaderBufferSize - 1};
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, AppendHeaderLine);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, &sink);
    if (firstByte) {
        curl_easy_setopt(m_curl, CURLOPT_RANGE, "0-0");
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, RefuseBody);
    } else {
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    }
    CURLcode res = curl_easy_perform(m_curl);
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &responseCode);
    const char* effective = nullptr;
    curl_easy_getinfo(m_curl, CURLINFO_EFFECTIVE_URL, &effective);
    m_effectiveUrl = effective != nullptr ? effective : "";
    if (firstByte && res == CURLE_WRITE_ERROR && responseCode != 0) res = CURLE_OK;  // we stopped it at the body
    m_lastResponseCode = responseCode;
    if (res != CURLE_OK) m_lastErrorText = reason[0] != '\0' ? reason : curl_easy_strerror(res);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, nullptr);
    if (res != CURLE_OK) figureError(res);
    return res;
}

int CLibcurlTool::httpGet(const std::string& url, std::string& response, bool logErrors, size_t maxBytes) {
    transfer::AnswerBuffer answer;
    if (maxBytes != 0) answer.cap = maxBytes;
    transfer::RequestOptions options;
    options.timeoutMs = static_cast<long>(GetDownloadTuning().httpGetTimeoutMs);
    options.answer = &answer;
    m_lastResponseCode = 0;
    m_lastErrorText.clear();
    if (int rc = prepare(url, options, logErrors); rc != CURLE_OK) {
        m_lastErrorText = curl_easy_strerror(static_cast<CURLcode>(rc));
        return rc;
    }
    char reason[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, reason);
    const CURLcode res = curl_easy_perform(m_curl);
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &m_lastResponseCode);
    if (res != CURLE_OK) m_lastErrorText = reason[0] != '\0' ? reason : curl_easy_strerror(res);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, nullptr);  // the buffer ends with this call
    if (res == CURLE_OK) response += answer.text;
    if (res != CURLE_OK && logErrors) figureError(res);
    return res;
}

int CLibcurlTool::HttpPost(const std::string& url, const std::string& body, std::string& response, const char* caFile) {
    transfer::GlobalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        LOG(INFO) << " curl easy init fail !!!";
        return CURLE_FAILED_INIT;
    }
    transfer::AnswerBuffer answer;
    transfer::RequestOptions options;
    options.maxRedirects = 0;
    options.connectTimeoutS = 8;
    options.timeoutS = 10;
    options.answer = &answer;
    CURLcode res = transfer::PrepareRequest(curl, url, options);
    if (res == CURLE_OK) {
        if (caFile && *caFile) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        res = curl_easy_perform(curl);
        if (res == CURLE_OK) response += answer.text;
    }
    curl_easy_cleanup(curl);
    return res;
}

int CLibcurlTool::figureError(int code) {
    const auto* it = std::find_if(std::begin(kCurlTexts), std::end(kCurlTexts),
                                  [code](const CurlText& t) { return t.code == code; });
    if (it != std::end(kCurlTexts)) LOG(INFO) << it->text;
    else LOG(INFO) << " Curl Else Error: " << code;
    return 1;
}

#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

typedef void CURL;
namespace transfer {
struct RequestOptions;
}

// The program's HTTP client outside the reporting library (queries, error
// reports, the size probe): GET, HEAD and POST on one libcurl easy handle,
// used by one thread at a time. Results are libcurl codes. Every request is
// set up by transfer::PrepareRequest, so it follows the shared policy.
class CLibcurlTool {
public:
    static constexpr size_t kHeaderBufferSize = 2001;

    CLibcurlTool();
    ~CLibcurlTool();
    CLibcurlTool(const CLibcurlTool&) = delete;
    CLibcurlTool& operator=(const CLibcurlTool&) = delete;

    bool hasHandle() const { return m_curl != nullptr; }

    // HEAD; header receives at most 2000 bytes of the header text of every
    // response of the redirect chain.
    int GetHeader(const std::string& url, std::string& header, long& responseCode);
    // The same answer asked of a GET of the first byte (Range: bytes=0-0),
    // for servers that refuse HEAD or leave out the length there. The body
    // is never read: the transfer ends when it starts, which is not an error.
    int GetFirstByteHeader(const std::string& url, std::string& header, long& responseCode);
    // Where the last probe's redirect chain ended (empty before any probe).
    const std::string& EffectiveUrl() const { return m_effectiveUrl; }
    // An answer longer than maxBytes (0: transfer::kMaxAnswerBytes) ends the
    // transfer with CURLE_WRITE_ERROR and leaves response as it was.
    int httpGet(const std::string& url, std::string& response, bool logErrors, size_t maxBytes = 0);
    // Of the last httpGet or probe: the HTTP status of its last answer (0 without one)
    // and libcurl's own words for a failure (empty on success).
    long LastResponseCode() const { return m_lastResponseCode; }
    const std::string& LastErrorText() const { return m_lastErrorText; }
    // POST with a fresh handle of its own; caFile (may be null) replaces the
    // default CA bundle. The answer is kept up to transfer::kMaxAnswerBytes.
    int HttpPost(const std::string& url, const std::string& body, std::string& response, const char* caFile);

    // One log line for a libcurl code; always 1.
    static int figureError(int code);

private:
    // The handle made ready for one request; 0 or a libcurl code.
    int prepare(const std::string& url, const transfer::RequestOptions& options, bool logErrors);
    // HEAD, or the first byte's GET, with at most 2000 bytes of header text.
    int probeHeaders(const std::string& url, std::string& header, long& responseCode, bool firstByte);

    CURL* m_curl = nullptr;

    std::string m_effectiveUrl;
    long m_lastResponseCode = 0;
    std::string m_lastErrorText;
};

#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

typedef void CURL;
class CDownloadThread;

// The program's HTTP client outside the reporting library: one libcurl easy
// handle, used by one thread at a time. Results are libcurl codes. Every
// transfer follows the shared transfer policy (transfer/TransferPolicy.h):
// HTTP and HTTPS only, TLS verification on, system CAs plus CaFile.
class CLibcurlTool {
public:
    static constexpr const char* kUserAgentHeader =
        "User-Agent:Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/62.0.3202.75 Safari/537.36";
    static constexpr size_t kHeaderBufferSize = 2001;
    // Receive buffer of segment transfers: big chunks mean few writes.
    static constexpr long kDownloadBufferSize = 512 * 1024;

    CLibcurlTool();
    ~CLibcurlTool();
    CLibcurlTool(const CLibcurlTool&) = delete;
    CLibcurlTool& operator=(const CLibcurlTool&) = delete;

    bool hasHandle() const { return m_curl != nullptr; }

    // The inclusive range from-to of thread's segment straight into the
    // output file (to may be one past the file's end for the last segment).
    int httpDownloadContent(const std::string& url, int64_t from, int64_t to, CDownloadThread* thread);
    // Header-only request; header receives at most 2000 bytes of the header
    // text of every response of the redirect chain.
    int GetHeader(const std::string& url, std::string& header, long& responseCode);
    // At most to - from bytes of the received text.
    int httpGet(const std::string& url, int64_t from, int64_t to, int headerOnly, std::string& text,
                long& responseCode);
    // maxBytes > 0: an answer longer than that ends the transfer with
    // CURLE_WRITE_ERROR and leaves response as it was.
    int httpGet(const std::string& url, std::string& response, bool logErrors, size_t maxBytes = 0);
    // POST with a fresh handle of its own; caFile (may be null) replaces the default CA bundle.
    int HttpPost(const std::string& url, const std::string& body, std::string& response, const char* caFile);

    // One log line for a libcurl code; always 1.
    static int figureError(int code);
    // libcurl callbacks of segment transfers; user is the CDownloadThread.
    static size_t downloadFunc(char* data, size_t size, size_t count, void* user);
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* user);

    // curl_global_init, once per process; every tool calls it.
    static void GlobalInit();

private:
    // The shared transfer policy. 0 or a libcurl code.
    int applyTls(CURL* curl);

    CURL* m_curl = nullptr;
};

#pragma once
#include <cstdint>
#include <string>

#include "download/ISegmentSink.h"

typedef void CURL;

// Fetches byte ranges of one file into a sink. One libcurl handle per
// worker, used by one request at a time. Results are libcurl codes.
class SegmentTransfer {
public:
    static constexpr const char* kUserAgentHeader =
        "User-Agent:Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/62.0.3202.75 Safari/537.36";
    // Receive buffer: big chunks mean few reads (libcurl still hands the
    // body over 16 KiB at a time).
    static constexpr long kDownloadBufferSize = 512 * 1024;

    // loop: where the transfers run; null runs them on the calling thread.
    explicit SegmentTransfer(class TransferLoop* loop = nullptr);
    ~SegmentTransfer();
    SegmentTransfer(const SegmentTransfer&) = delete;
    SegmentTransfer& operator=(const SegmentTransfer&) = delete;

    bool hasHandle() const { return m_curl != nullptr; }

    // The inclusive range from-to (to may be one past the file's end for the
    // last segment); from < 0: the whole file, without a Range header.
    // ifRange: the validator sent as If-Range, or empty (unused without a
    // range). limitMs: the whole request's limit (0: the set-up's default).
    int fetch(const std::string& url, int64_t from, int64_t to, const std::string& ifRange, ISegmentSink& sink,
              int64_t limitMs = 0);

private:
    CURL* m_curl = nullptr;
    class TransferLoop* m_loop;
};

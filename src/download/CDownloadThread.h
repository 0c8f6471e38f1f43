#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "download/CDownloadTaskManager.h"
#include "download/CThread.h"
#include "download/ISegmentSink.h"
#include "download/SegmentTransfer.h"

// A worker that fetches one segment at a time into the shared output file
// with its own transfer (so one connection is reused for its segments). It is
// the transfer's sink: it judges each answer and writes the accepted bytes.
class CDownloadThread : public CThread, public ISegmentSink {
public:
    // What the header lines tell about the answer being received.
    struct Response {
        long code = 0;
        int64_t rangeStart = -1, rangeEnd = -1, rangeTotal = -1;
        std::string etag, lastModified;
        bool checked = false;   // the first body byte has been judged
        bool rejected = false;  // the answer was refused; nothing of it was written
    };

    // outputFd: the pool's output file, not owned. abort: set when the
    // download is being stopped; transfers in flight end early.
    CDownloadThread(int outputFd, const std::atomic<bool>* abort);
    ~CDownloadThread() override;

    int run() override;

    CDownloadTask* segment() const { return static_cast<CDownloadTask*>(task()); }
    int outputFile() const { return m_outputFd; }

    void onRequest(int64_t from) override;
    bool onHeaderLine(std::string_view line) override;
    size_t onBody(const char* data, size_t size) override;
    bool aborting() const override { return m_abort && m_abort->load(std::memory_order_relaxed); }

private:
    bool acceptAnswer();
    void noteCdnHeader(std::string_view line);
    bool takeContentRange(std::string_view line);

    int m_outputFd;
    const std::atomic<bool>* m_abort;
    Response m_response;  // of the transfer in flight
    int64_t m_requestFrom = 0;
    SegmentTransfer m_transfer;
};

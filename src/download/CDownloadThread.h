#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "download/CDownloadTaskManager.h"
#include "download/CLibcurlTool.h"
#include "download/CThread.h"

// A worker that fetches one segment at a time into the shared output file
// with its own transfer tool (so one connection is reused for its segments).
class CDownloadThread : public CThread {
public:
    // What the callbacks learn about the answer being received.
    struct Response {
        long code = 0;
        int64_t rangeStart = -1, rangeEnd = -1, rangeTotal = -1;
        std::string etag, lastModified;
        bool checked = false;   // the first body byte has been judged
        bool rejected = false;  // the answer was refused; nothing of it was written
    };

    // outputFd: the pool's output file, not owned. abort: set when the
    // download is being stopped; transfers in flight end early.
    CDownloadThread(std::mutex* poolMutex, int outputFd, const std::atomic<bool>* abort);
    ~CDownloadThread() override;

    int run() override;

    CDownloadTask* segment() const { return static_cast<CDownloadTask*>(task()); }
    int outputFile() const { return m_outputFd; }
    bool aborting() const { return m_abort && m_abort->load(std::memory_order_relaxed); }

    // Per transfer, used by the callbacks on this thread only.
    Response response;
    int64_t requestFrom = 0;

private:
    int m_outputFd;
    const std::atomic<bool>* m_abort;
    CLibcurlTool m_tool;
};

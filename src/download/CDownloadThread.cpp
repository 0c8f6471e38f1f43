#include "download/CDownloadThread.h"

#include <fcntl.h>

#include "config/Log.h"

CDownloadThread::CDownloadThread(std::mutex* poolMutex, int outputFd, const std::atomic<bool>* abort)
    : CThread(poolMutex), m_outputFd(outputFd), m_abort(abort) {
    if (!m_tool.hasHandle()) LOG(INFO) << "  m_pCurl init error !!!";
}

// The system thread uses this object's tool; end it before the tool goes.
CDownloadThread::~CDownloadThread() { quit(); }

int CDownloadThread::run() {
    CDownloadTask* seg = segment();
    if (!seg) return 1;
    if (seg->isComplete()) {
        seg->status.store(TaskFinished);
        return 1;
    }
    const int64_t from = seg->nextByte();
    const int res = m_tool.httpDownloadContent(seg->remotePath, from, seg->endPos, this);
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

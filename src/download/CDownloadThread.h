#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "download/CDownloadTaskManager.h"
#include "download/CThread.h"
#include "download/ISegmentSink.h"
#include "download/SegmentTransfer.h"

// A worker that fetches a run of consecutive segments in one request into the
// shared output file with its own transfer (connections are kept for the
// next runs). It is the transfer's sink: it judges each answer, writes the
// accepted bytes and marks each segment finished as the bytes pass its end.
class CDownloadThread : public CThread, public ISegmentSink {
public:
    // What the header lines tell about the answer being received.
    struct Response {
        long code = 0;
        int64_t rangeStart = -1, rangeEnd = -1, rangeTotal = -1;
        int64_t contentLength = -1;  // the Content-Length header; -1 without one
        std::string etag, lastModified;
        bool checked = false;   // the first body byte has been judged
        bool rejected = false;  // the answer was refused; nothing of it was written
    };

    // outputFd: the pool's output file, not owned. source: the plan's
    // address, size, identity, traffic and delivery texts, not owned. abort:
    // set when the download is being stopped; transfers in flight end early.
    // loop: where the transfers run (then the sink's calls come on its
    // thread); null runs them on this worker's thread.
    CDownloadThread(int outputFd, CDownloadSource& source, const std::atomic<bool>* abort,
                    class TransferLoop* loop = nullptr);
    ~CDownloadThread() override;

    int run() override;

    // Set by the controlling thread before doTask with the run's first
    // segment: the segments that follow it in the same request. Without it
    // the run is the task alone. From here on the run counts in
    // segmentsLeft and may give back its tail.
    void setRun(std::vector<CDownloadTask*> run);
    // Called by the controlling thread while the run is in flight: cuts off
    // the second half of the segments after the one being written, puts them
    // back to TaskWaiting and returns them. Empty when none is left.
    std::vector<CDownloadTask*> giveBackTail();
    // Segments of the run after the one being written (controlling thread).
    size_t segmentsLeft() const;

    CDownloadTask* segment() const { return static_cast<CDownloadTask*>(task()); }
    int outputFile() const { return m_outputFd; }

    void onRequest(int64_t from) override;
    bool onHeaderLine(std::string_view line) override;
    size_t onBody(const char* data, size_t size) override;
    // Writes the gathered bytes; true when they could not be written, when
    // the download is being stopped, or when the segment being written has
    // taken longer than the segment time limit.
    bool onProgress() override;

    // Most body bytes gathered before they are written: libcurl hands them
    // over 16 KiB at a time, and half as many writes cost less than the copy
    // (1 GiB on loopback: 1.10 s of CPU against 1.20 s). Larger writes make
    // the page cache take larger folios; on a virtual machine whose memory
    // had been churned those were several times slower to fill (512 KiB:
    // 1.4 to 3.6 s a GiB, 32 KiB: 0.9 to 1.1 s).
    static constexpr size_t kGatherBytes = 32 * 1024;

private:
    // The segment being written, or null past the run's end.
    CDownloadTask* current() const { return m_runOver ? nullptr : m_run[m_cursor]; }
    size_t writeSegment(CDownloadTask* seg, const char* data, size_t n);
    // Writes the gathered bytes at the current segment's next byte; false
    // when not all of them reached the file.
    bool writeGathered();
    bool aborting() const;
    // Marks the current segment finished; false when the run ends with it.
    bool nextSegment();
    // After the transfer: the segment being written fails, the rest go back.
    void closeRun(int result);
    static void failSegment(CDownloadTask* seg);
    bool acceptAnswer();
    // The answer to a ranged request; the answer to the request of the whole file.
    bool acceptRangeAnswer(CDownloadTask* seg, int64_t from);
    bool acceptStreamAnswer(CDownloadTask* seg);
    void noteCdnHeader(std::string_view line);
    bool takeContentRange(std::string_view line);

    int m_outputFd;
    CDownloadSource& m_source;
    const std::atomic<bool>* m_abort;
    Response m_response;  // of the transfer in flight
    int64_t m_requestFrom = 0;
    bool m_stream = false;  // the transfer in flight asks for the whole file
    int64_t m_skip = 0;     // body bytes of that stream before the first byte wanted
    SegmentTransfer m_transfer;
    std::vector<char> m_gathered;  // body bytes of the current segment not yet written

    std::vector<CDownloadTask*> m_run;  // changed only while no transfer runs; giveBackTail reads it under m_runMutex
    mutable std::mutex m_runMutex;      // cursor and end move under it; written only here
    size_t m_cursor = 0;                // index of the segment being written
    size_t m_end = 0;                   // one past the last segment still in the run
    bool m_closed = true;               // the transfer is over; nothing may be given back
    bool m_runOver = true;              // this worker's own view: no segment left to write
    int64_t m_segmentDeadline = 0;      // OS clock ms by which the current segment must be complete
    int64_t m_segmentLimitMs = 0;
    mutable bool m_timedOut = false;  // logged once per transfer
};

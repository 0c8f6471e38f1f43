#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "download/SharedText.h"

// Which version of the remote file a plan belongs to: the validators of the
// first answer, kept in the task file, sent as If-Range by every segment.
struct CRemoteIdentity {
    std::string etag;
    std::string lastModified;
    // Set by a segment whose answer came from another version of the file.
    std::atomic<bool> changed{false};

    // The If-Range value: a strong ETag, else Last-Modified, else empty.
    std::string ifRangeValue() const;
};

// How the server has answered one plan's requests, kept by the workers and
// read by the driver: what the plan asked and received, and whether it must
// take the file as one stream.
struct CPlanTraffic {
    std::atomic<int64_t> requests{0};   // segment transfers started
    std::atomic<int64_t> bodyBytes{0};  // body bytes received, kept or not
    // A range was answered with the whole file or with another range: the
    // rest is asked for as one stream of the whole file, one request at a time.
    std::atomic<bool> wholeFileOnly{false};
    // The whole file was asked for and the answer was not it either.
    std::atomic<bool> streamRefused{false};

    // Sets wholeFileOnly; true the first time.
    bool refuseRanges() { return !wholeFileOnly.exchange(true); }
};

// The delivery network's texts of one plan, for the usage events: the size
// probe's answer, and per segment the answers that differ from it. Workers
// write while the driver reads, so every access is locked.
class CDeliveryTexts {
public:
    void setProbe(const std::string& text);
    std::string probe() const;
    // Changes the text kept for the segment; one that ends equal to the
    // probe's says nothing new and is dropped.
    void change(int32_t segmentId, const std::function<void(std::string&)>& edit);
    // The text kept for the segment; empty when none.
    std::string of(int32_t segmentId) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::string m_probe;
    std::unordered_map<int32_t, std::string> m_segments;
};

// What every segment of one plan shares, kept once by the planner; each
// worker holds a reference. The planner sets the address and the size
// before a segment is handed out, never while one is in flight.
struct CDownloadSource {
    // Where the segments are fetched from: the address the last size probe
    // ended at.
    SharedText address;
    std::atomic<int64_t> contentLength{0};  // the planned file size
    CRemoteIdentity identity;
    CPlanTraffic traffic;
    CDeliveryTexts cdn;
};

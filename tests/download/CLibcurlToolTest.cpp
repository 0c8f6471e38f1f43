/*
 * Fetches single segments of a simulated file on the calling thread, then compares three records
 * of each transfer: the bytes on disk, the position and status in the task, and the log. The
 * fixture prepares a zero-filled output file of full size, so a byte that was never written reads
 * as zero. Faults are registered with the simulator before a run and shape its answers. The later
 * tests call CLibcurlTool directly for header probes, plain requests, allowed protocols and body
 * caps.
 */
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "TestUtil.h"
#include "download/CDownloadThread.h"
#include "download/CLibcurlTool.h"
#include "fakes/FakeOs.h"
#include "support/SimServer.h"

namespace {

// 3,500,000 bytes is three full MiB plus 354,272 bytes, so segments 1 and 2 used below are both
// full MiB ranges with more of the file behind them.
constexpr uint64_t kSize = 3500000;
constexpr uint64_t kSeed = 7;
constexpr int64_t kMiB = 1048576;

// One segment of the simulator's 3,500,000-byte file, fetched on the test's
// thread by a download thread that was never started.
struct Segment {
    // The file must exist already, since open is called without O_CREAT; SetUp creates it. Both
    // start and end are inclusive offsets, and the next byte begins at start, so nothing counts as
    // received yet.
    Segment(const std::string& url, const std::string& output, int id, int64_t start, int64_t end) {
        fd = open(output.c_str(), O_RDWR);
        task.id = id;
        task.setRange(start, end, kSize);
        task.setNextByte(start);
        source.address = url;
        source.contentLength = kSize;
        thread = std::make_unique<CDownloadThread>(fd, source, &abort);
    }
    // The thread object was given the descriptor, so it is destroyed before the descriptor is
    // closed.
    ~Segment() {
        thread.reset();
        close(fd);
    }
    // Everything happens before this returns, so tests can read the results without waiting. A
    // second call hands over the same task, which goes on from the position the first one left.
    void Run() {
        thread->doTask(&task);
        thread->run();
    }
    std::atomic<bool> abort{false};
    CDownloadSource source;
    CDownloadTask task;
    int fd = -1;
    // Declared last, so even without the explicit reset it would be destroyed before the flag,
    // source and task it works with.
    std::unique_ptr<CDownloadThread> thread;
};

class CLibcurlToolTest : public testing::Test {
protected:
    void SetUp() override {
        sim.AddVirtualFile("/files/a.bin", kSize, kSeed);
        output = os.folders.temp + "/a.bin";
        dltest::WriteVirtualContent(output, kSeed, kSize, 0, 0);  // all zero, full size
    }
    // The range is half-open: (1048576, 2097152) gives the 1,048,576 bytes of segment 2. Callers
    // holding an inclusive end pass end + 1.
    std::string Expected(int64_t from, int64_t to) const {
        std::string bytes(static_cast<size_t>(to - from), '\0');
        sim::VirtualFill(kSeed, from, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
        return bytes;
    }
    std::string Written(int64_t from, int64_t to) const {
        return dltest::ReadFile(output).substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    }
    fakes::FakeOs os;
    sim::SimServer sim;
    std::string output;
};

}  // namespace

// Each row runs one segment against one kind of answer. A refused answer must leave no trace in
// the file or the position, only a failed status, one counted attempt and a log line.
TEST_F(CLibcurlToolTest, SegmentAnswers) {
    struct Row {
        const char* name;
        Json::Value fault;   // null: none
        int segment;         // 1 or 2
        std::string etag;    // the plan's validator; empty: none
        bool expectWritten;  // the segment's bytes are in the file
        const char* log;     // a line that must be logged
    };
    auto fault = [](const char* kind) { return sim::FaultJson("/files/a.bin", kind, 1); };
    Json::Value wrongTotal = fault("wrong_total");
    // One byte less than the size the source was given, which is why the expected log line sets
    // 3500000 against 3499999.
    wrongTotal["total"] = Json::UInt64(kSize - 1);
    Json::Value notFound = fault("status");
    notFound["status"] = 404;
    const Row rows[] = {
        {"plain range", Json::Value(), 2, "", true, " Request Range: (2, 1048575) 1048576-2097151"},
        {"range ignored: whole body refused", fault("ignore_range"), 2, "", false, "refused for range from"},
        {"another range refused", fault("wrong_range"), 2, "", false, "answer range starts at 1048577"},
        {"total differs from the probe", wrongTotal, 2, "", false,
         " HeaderCallback error1: 3500000 != Content-Range: bytes 1048576-2097151/3499999"},
        {"error page refused", notFound, 2, "", false, "answer 404 refused"},
        {"other version of the file", Json::Value(), 2, "\"old\"", false, "remote file changed"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        dltest::LogCapture::Get().Clear();
        // The first row writes segment 2 for real; without zeroing the file again, the later rows
        // would find those bytes and their "nothing written" check would fail.
        dltest::WriteVirtualContent(output, kSeed, kSize, 0, 0);
        if (!r.fault.isNull()) sim.Fault(r.fault);
        // Segment numbers start at 1 and the end is inclusive: segment 2 gives 1048576 to 2097151.
        const int64_t start = (r.segment - 1) * kMiB, end = r.segment * kMiB - 1;
        Segment seg(sim.Url("/files/a.bin"), output, r.segment, start, end);
        // Has to be set before the run, which compares it with the version the server reports.
        seg.source.identity.etag = r.etag;
        seg.Run();
        EXPECT_EQ(seg.task.status.load(), r.expectWritten ? TaskFinished : TaskFailed);
        EXPECT_EQ(seg.task.requestTimes.load(), r.expectWritten ? 0 : 1);
        if (r.expectWritten) {
            EXPECT_TRUE(seg.task.isComplete());
            EXPECT_EQ(seg.task.downloadedPos(), end);
            EXPECT_TRUE(Written(start, end + 1) == Expected(start, end + 1));
        } else {
            EXPECT_EQ(seg.task.nextByte(), start);                        // nothing counted
            EXPECT_EQ(Written(start, end + 1), std::string(kMiB, '\0'));  // nothing written
        }
        // Only the row with a validator may raise this flag; the other refusals say nothing about
        // the file having changed.
        EXPECT_EQ(seg.source.identity.changed.load(), !r.etag.empty());
        EXPECT_TRUE(dltest::LogCapture::Get().Contains(r.log)) << r.log;
        // Reset drops the virtual file along with the faults, so it is added again for the next
        // row.
        sim.Reset();
        sim.AddVirtualFile("/files/a.bin", kSize, kSeed);
    }
}

TEST_F(CLibcurlToolTest, SegmentOneByteShortIsNotComplete) {
    Json::Value drop;
    drop["path"] = "/files/a.bin";
    drop["kind"] = "drop_after";
    // The connection breaks after 1,048,575 of the 1,048,576 bytes, leaving exactly the last one,
    // at offset 2097151, to fetch.
    drop["bytes"] = Json::UInt64(kMiB - 1);
    drop["count"] = 1;
    sim.Fault(drop);
    Segment seg(sim.Url("/files/a.bin"), output, 2, kMiB, 2 * kMiB - 1);
    seg.Run();
    EXPECT_EQ(seg.task.status.load(), TaskFailed);
    EXPECT_FALSE(seg.task.isComplete());
    // The next byte now equals the segment's inclusive end, the same number a complete segment
    // reports as its downloaded position. The stored position is therefore one lower, 2097150, so
    // that the two cases stay distinct.
    EXPECT_EQ(seg.task.nextByte(), 2 * kMiB - 1);
    EXPECT_EQ(seg.task.downloadedPos(), 2 * kMiB - 2);  // stored form: never taken for complete

    // Forgets the first request, so that the count below covers the second run alone.
    sim.ClearRequests();
    seg.Run();  // the fault is used up: only the last byte is asked for
    EXPECT_EQ(seg.task.status.load(), TaskFinished);
    const Json::Value requests = sim.Requests("/files/a.bin");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["headers"]["Range"].asString(), "bytes=2097151-2097151");
    EXPECT_TRUE(Written(kMiB, 2 * kMiB) == Expected(kMiB, 2 * kMiB));
}

TEST_F(CLibcurlToolTest, WholeBodyForFirstSegmentIsClippedAtItsEnd) {
    // A server that ignores Range sends the whole file; the first segment's
    // bytes are right at offset 0, the excess is not written.
    Json::Value f;
    f["path"] = "/files/a.bin";
    f["kind"] = "ignore_range";
    f["count"] = 1;
    sim.Fault(f);
    Segment seg(sim.Url("/files/a.bin"), output, 1, 0, kMiB - 1);
    seg.Run();
    // Completeness goes by position and status by how the transfer ended, so the two can disagree
    // after one run; the second run below settles it.
    EXPECT_TRUE(seg.task.isComplete());
    EXPECT_EQ(seg.task.status.load(), TaskFailed);  // the transfer ended with the write error 23
    EXPECT_TRUE(dltest::LogCapture::Get().Contains(" 接收数据错误"));
    EXPECT_TRUE(Written(0, kMiB) == Expected(0, kMiB));
    // The first bytes of segment 2 are still the zeros from SetUp, so the excess did not spill
    // over the boundary.
    EXPECT_EQ(Written(kMiB, kMiB + 16), std::string(16, '\0'));

    sim.ClearRequests();
    seg.Run();  // complete by position: finished without a request
    EXPECT_EQ(seg.task.status.load(), TaskFinished);
    EXPECT_EQ(sim.Requests("/files/a.bin").size(), 0u);
}

TEST_F(CLibcurlToolTest, CdnHeadersOfSegments) {
    for (const auto& [name, value] : {std::pair{"CF-Cache-Status", "HIT"}, std::pair{"CF-RAY", "7d1c2b3a-FRA"}}) {
        Json::Value f;
        f["path"] = "/files/a.bin";
        f["kind"] = "header";
        f["name"] = name;
        f["value"] = value;
        // No count is set, and both rows below rely on the two headers being sent.
        sim.Fault(f);
    }
    struct Row {
        const char* probe;
        const char* result;
    } rows[] = {{"LAX/MISS", "FRA/HIT"}, {"FRA/HIT", ""}};
    // The segment's answer combines the suffix of CF-RAY with the cache status, giving FRA/HIT. It
    // is recorded when it differs from the probe's value and stays empty when it is the same.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.probe);
        Segment seg(sim.Url("/files/a.bin"), output, 1, 0, kMiB - 1);
        seg.source.cdn.setProbe(r.probe);
        seg.Run();
        EXPECT_EQ(seg.source.cdn.of(1), r.result);
    }
}

TEST_F(CLibcurlToolTest, HeaderProbeAndPlainRequests) {
    Json::Value f;
    f["path"] = "/files/a.bin";
    f["kind"] = "header";
    f["name"] = "X-Padding";
    // The padding alone exceeds 2000 bytes, so the header text is certain to reach the limit
    // checked below.
    f["value"] = std::string(2500, 'p');
    sim.Fault(f);
    CLibcurlTool tool;
    std::string header;
    long code = 0;
    EXPECT_EQ(tool.GetHeader(sim.Url("/files/a.bin"), header, code), 0);
    EXPECT_EQ(code, 200);
    EXPECT_EQ(header.size(), 2000u);  // the first 2000 bytes
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test: the part kept is the beginning of the headers.
    EXPECT_EQ(header.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(sim.Requests("/files/a.bin")[0]["method"].asString(), "HEAD");

    std::string text;
    EXPECT_EQ(tool.httpGet(sim.Url("/geo/csv"), text, true), 0);
    EXPECT_NE(text.find("success,"), std::string::npos);

    std::string answer;
    EXPECT_EQ(tool.HttpPost(sim.Url("/api/exception/send"), "a=1", answer, nullptr), 0);
    EXPECT_EQ(answer, "{\"code\":200,\"msg\":\"success\"}");
    EXPECT_EQ(sim.Requests("/api/exception/send")[0]["body"].asString(), "a=1");

    // Both codes map to the same return value, so only the log line tells a timeout (28) from
    // another error.
    EXPECT_EQ(CLibcurlTool::figureError(19), 1);
    EXPECT_TRUE(dltest::LogCapture::Get().Contains(" Curl Else Error: 19"));
    EXPECT_EQ(CLibcurlTool::figureError(28), 1);
    EXPECT_TRUE(dltest::LogCapture::Get().Contains(" Curl Time out"));
}

TEST_F(CLibcurlToolTest, OnlyHttpAndOnlyAsMuchAsAskedFor) {
    // A redirect to another protocol is refused, not followed (without the
    // limit, libcurl would try FTP and fail to connect instead).
    Json::Value moved, where;
    moved["path"] = "/files/moved.bin";
    moved["kind"] = "status";
    moved["status"] = 302;
    where["path"] = "/files/moved.bin";
    where["kind"] = "header";
    where["name"] = "Location";
    where["value"] = "ftp://127.0.0.1:1/a.bin";
    // The two faults act on one path and together form the redirect: one supplies the 302 status,
    // the other its Location.
    sim.Fault(moved);
    sim.Fault(where);
    CLibcurlTool tool;
    std::string text;
    long code = 0;
    EXPECT_EQ(tool.httpGet(sim.Url("/files/moved.bin"), text, false), CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_EQ(tool.GetHeader(sim.Url("/files/moved.bin"), text, code), CURLE_UNSUPPORTED_PROTOCOL);
    // The limit covers the address passed in as well as redirect targets.
    EXPECT_EQ(tool.httpGet("ftp://127.0.0.1:1/a.bin", text, false), CURLE_UNSUPPORTED_PROTOCOL);

    // A capped answer ends in the write callback once past the cap.
    struct Row {
        // The cap is inclusive: a 3,500,000-byte body passes a cap of 3,500,000, while 1,048,576
        // is too small for it.
        size_t cap;
        int result;
        size_t kept;
    } rows[] = {
        {kMiB, CURLE_WRITE_ERROR, 0},
        {kSize, CURLE_OK, kSize},
        {0, CURLE_WRITE_ERROR, 0},  // no cap of the caller's: the set-up's 1 MiB
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cap);
        std::string body;
        EXPECT_EQ(tool.httpGet(sim.Url("/files/a.bin"), body, false, r.cap), r.result);
        // A body over the cap leaves the caller's string empty; the part received before the limit
        // is not handed over.
        EXPECT_EQ(body.size(), r.kept);
    }
}

#include <gtest/gtest.h>

#include <filesystem>

#include "TestUtil.h"
#include "download/CDownloadTaskManager.h"
#include "download/DownloadTuning.h"
#include "download/EnumErrorCode.h"
#include "fakes/FakeOs.h"
#include "support/SimServer.h"

namespace {

constexpr int64_t kMiB = 1048576;
constexpr const char* kEtag = "\"golden-etag\"";

// A failing probe is tried five times, so a delay of zero keeps the failure tests short.
DownloadTuning FastProbes() {
    DownloadTuning t;
    t.probeRetryDelayMs = 0;
    return t;
}

// The casts choose JSON's 64-bit numbers, which sizes past 4 GiB need. Files share one ETag unless
// told otherwise, so a task file holding that tag fits them.
void AddFile(sim::SimServer& sim, const std::string& path, uint64_t size, uint64_t seed,
             const std::string& etag = kEtag) {
    Json::Value f;
    f["path"] = path;
    f["size"] = Json::UInt64(size);
    f["seed"] = Json::UInt64(seed);
    f["etag"] = etag;
    sim.Control("file", f);
}

// Indexes count from 0 while segment ids count from 1. at() throws if the plan is shorter than
// expected, and the cast is unchecked: it relies on the list holding CDownloadTask objects.
CDownloadTask* Segment(const CDownloadTaskManager& m, size_t i) {
    return static_cast<CDownloadTask*>(m.allTasks().at(i));
}

// Gives each test its own folders, tuning and server. Members are built in the order declared and
// destroyed in reverse, so the server goes first, then the scoped tuning, and the fake folders
// last. SetUp only names the output and its task file; it creates neither.
class PlannerTest : public testing::Test {
protected:
    void SetUp() override {
        dltest::Usage().Clear();
        output = os.folders.temp + "/a.bin";
        taskFile = output + ".xml";
    }
    fakes::FakeOs os;
    ScopedDownloadTuning tuning{FastProbes()};
    sim::SimServer sim;
    std::string output, taskFile;
};

}  // namespace

TEST_F(PlannerTest, SegmentPlans) {
    struct Seg {
        size_t index;
        int64_t start, end;
    };
    struct Row {
        int64_t size;
        int64_t count;
        std::vector<Seg> segments;  // a sample of the plan
    } rows[] = {
        {3500000, 3, {{0, 0, 1048575}, {1, 1048576, 2097151}, {2, 2097152, 3500000}}},
        {1048576, 1, {{0, 0, 1048576}}},
        {500, 1, {{0, 0, 500}}},
        // 5 GiB + 123: offsets past 2 GiB and 4 GiB; the last segment takes the rest.
        {5368709243LL,
         5120,
         {{2048, 2147483648LL, 2148532223LL}, {4096, 4294967296LL, 4296015871LL}, {5119, 5367660544LL, 5368709243LL}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.size);
        dltest::Usage().Clear();
        AddFile(sim, "/files/a.bin", static_cast<uint64_t>(r.size), 1);
        CDownloadTaskManager m(dltest::Usage(), sim.Url("/files/a.bin"), output, taskFile);
        ASSERT_EQ(m.generateDownloadTask("Download"), EC_Success);
        EXPECT_EQ(m.contentLength(), r.size);
        EXPECT_EQ(m.taskCount(), r.count);
        ASSERT_EQ(static_cast<int64_t>(m.allTasks().size()), r.count);
        for (const Seg& s : r.segments) {
            const CDownloadTask* t = Segment(m, s.index);
            EXPECT_EQ(t->id.load(), static_cast<int>(s.index) + 1);
            EXPECT_EQ(t->startPos, s.start);
            EXPECT_EQ(t->endPos, s.end);
            EXPECT_EQ(t->nextByte(), s.start);
            EXPECT_EQ(t->status.load(), TaskWaiting);
        }
        EXPECT_EQ(m.source().address, sim.Url("/files/a.bin"));
        EXPECT_EQ(m.localPath(), output);
        EXPECT_EQ(m.getDownloadedBytes(), r.count);  // a segment not begun counts 1
        EXPECT_EQ(m.identity().etag, kEtag);
        const auto events = dltest::Events("Other", "Download");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].label, "Success/Null/Null/Null/Null");
        EXPECT_TRUE(dltest::LogCapture::Get().Contains(" GetSize: Download, Success/Null/Null/Null/Null"));
    }
}

TEST_F(PlannerTest, ProbeFollowsRedirectsAndReadsCdnHeaders) {
    AddFile(sim, "/files/a.bin", 3000, 1);
    AddFile(sim, "/files/b.bin", 5000, 2);
    struct Row {
        const char* name;
        std::vector<Json::Value> faults;
        std::string finalPath;
        int64_t size;
        std::string cdn;  // expected CDN result, empty: none seen
    };
    Json::Value hops = sim::FaultJson("/files/a.bin", "redirect");
    hops["to"] = "/files/b.bin";
    hops["hops"] = 3;
    Json::Value back = sim::FaultJson("/files/a.bin", "redirect");
    back["to"] = "/files/b.bin";
    back["back_url"] = true;
    back["count"] = 1;
    Json::Value status = sim::FaultJson("/files/a.bin", "header"), ray = status, xcache = status;
    status["name"] = "CF-Cache-Status";
    status["value"] = "HIT";
    ray["name"] = "CF-RAY";
    ray["value"] = "7d1c2b3a-FRA";
    xcache["name"] = "X-Cache";
    xcache["value"] = "Hit from cloudfront";
    // A relative Location whose query holds an address is still relative.
    Json::Value moved = sim::FaultJson("/files/a.bin", "status"), relative = sim::FaultJson("/files/a.bin", "header");
    moved["status"] = 302;
    relative["name"] = "Location";
    relative["value"] = "/files/b.bin?src=https://elsewhere.example/a.bin";
    // A long first hop must not crowd the final answer out of the header text.
    Json::Value longHop = relative;
    const std::string padded = "/files/b.bin?pad=" + std::string(1900, 'x');
    longHop["value"] = padded;
    const Row rows[] = {
        {"three hops", {hops}, "/files/b.bin", 5000, ""},
        {"long Location", {moved, longHop}, padded, 5000, ""},
        {"back_url names the address to use", {back}, "/files/a.bin", 3000, ""},
        {"Cloudflare headers", {status, ray}, "/files/a.bin", 3000, "FRA/HIT"},
        {"X-Cache header", {xcache}, "/files/a.bin", 3000, "Hit from cloudfront"},
        {"relative Location holding \"://\"",
         {moved, relative},
         "/files/b.bin?src=https://elsewhere.example/a.bin",
         5000,
         ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        dltest::Usage().Clear();
        for (const auto& f : r.faults) sim.Fault(f);
        CDownloadTaskManager m(dltest::Usage(), sim.Url("/files/a.bin"), output, taskFile);
        int code = -1;
        std::string cdn;
        EXPECT_EQ(m.getContentLength(code, cdn), r.size);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(m.remoteUrl().substr(0, sim.Url(r.finalPath).size()), sim.Url(r.finalPath));
        EXPECT_EQ(cdn, r.cdn);
        const auto events = dltest::Events("Download", "3.CDNStatus");
        EXPECT_EQ(events.size(), r.cdn.empty() ? 0u : 1u);
        if (!events.empty()) {
            EXPECT_EQ(events[0].label, r.cdn);
        }
        sim.Control("reset", Json::Value(Json::objectValue));
        AddFile(sim, "/files/a.bin", 3000, 1);
        AddFile(sim, "/files/b.bin", 5000, 2);
    }
}

TEST_F(PlannerTest, ProbeFailures) {
    AddFile(sim, "/files/loop.bin", 3000, 1);
    sim.Fault(sim::FaultJson("/files/loop.bin", "redirect_loop"));
    // The label repeats curl's code for each of the five attempts. A loop ends with 47 and has its
    // own result; a refused connection gives 7. A 404 is a completed transfer for curl, hence
    // error:0, and the HTTP status shows only in the log.
    struct Row {
        std::string url;
        int result;
        const char* label;
        const char* log;
    } rows[] = {
        {sim.Url("/files/loop.bin"), EC_TooManyRedirects, "error:47/error:47/error:47/error:47/error:47",
         " Get Contentlength = 0, error CURLE_TOO_MANY_REDIRECTS"},
        {sim.Url("/files/missing.bin"), EC_GetSizeFailed, "error:0/error:0/error:0/error:0/error:0",
         " Get Contentlength answer code: 404"},
        {"http://127.0.0.1:1/files/a.bin", EC_GetSizeFailed, "error:7/error:7/error:7/error:7/error:7",
         " Curl Connect Server Error"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.url);
        dltest::Usage().Clear();
        dltest::LogCapture::Get().Clear();
        CDownloadTaskManager m(dltest::Usage(), r.url, output, taskFile);
        EXPECT_EQ(m.generateDownloadTask("Download"), r.result);
        EXPECT_TRUE(m.allTasks().empty());
        const auto events = dltest::Events("Other", "Download");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].label, r.label);
        EXPECT_TRUE(dltest::LogCapture::Get().Contains(" [Error]: Get ContentLength Fail, tried 5 times"));
        EXPECT_TRUE(dltest::LogCapture::Get().Contains(r.log)) << r.log;
    }
    // Without a category no event is sent.
    dltest::Usage().Clear();
    CDownloadTaskManager quiet(dltest::Usage(), sim.Url("/files/missing.bin"), output, taskFile);
    EXPECT_EQ(quiet.generateDownloadTask(""), EC_GetSizeFailed);
    EXPECT_TRUE(dltest::Events("Other", "Download").empty());
}

// A probed size above the allowed one makes no plan, fresh or resumed: the
// segments would grow with whatever the server claims.
TEST_F(PlannerTest, SizeAboveTheAllowedOneMakesNoPlan) {
    constexpr int64_t kSize = 3500000;
    struct Row {
        const char* name;
        int64_t sizeLimit;  // the caller's expected size; 0: none
        int64_t claimed;    // the probe's answer; 0: the real size
        int64_t cap;        // DownloadTuning::maxContentLength; 0: the production value
        const char* saved;  // a task file of tests/data/download already there; null: none
        int expected;
        int64_t allowed;  // allowedSize()
    } rows[] = {
        {"the expected size", kSize, 0, 0, nullptr, EC_Success, kSize},
        {"nothing expected: the production cap", 0, 0, 0, nullptr, EC_Success, kMaxContentLength},
        {"more than expected", kSize, kSize + 1, 0, nullptr, EC_SizeRefused, kSize},
        {"nothing expected, more than the cap", 0, 0, 3 * kMiB, nullptr, EC_SizeRefused, 3 * kMiB},
        {"expected more than the cap", 4 * kMiB, 0, 3 * kMiB, nullptr, EC_SizeRefused, 3 * kMiB},
        // The same size as the saved plan, but no longer allowed.
        {"a saved plan above the cap", 0, 0, 3 * kMiB, "resume.xml", EC_SizeRefused, 3 * kMiB},
        {"a saved plan within the limit", kSize, 0, 0, "resume.xml", EC_Success, kSize},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        sim.Reset();
        AddFile(sim, "/files/a.bin", kSize, 1);
        if (r.claimed != 0) {
            Json::Value lie = sim::FaultJson("/files/a.bin", "wrong_total");
            lie["total"] = Json::Int64(r.claimed);
            sim.Fault(lie);
        }
        std::filesystem::remove(taskFile);
        if (r.saved) {
            std::string text = dltest::TestData(r.saved);
            text = dltest::ReplaceAll(text, "@URL@", sim.Url("/files/a.bin"));
            text = dltest::ReplaceAll(text, "@PATH@", output);
            text = dltest::ReplaceAll(text, "@ETAG@", "&quot;golden-etag&quot;");
            dltest::WriteFile(taskFile, text);
        }
        DownloadTuning t = FastProbes();
        if (r.cap != 0) t.maxContentLength = r.cap;
        ScopedDownloadTuning scoped(t);
        dltest::Usage().Clear();
        dltest::LogCapture::Get().Clear();

        CDownloadTaskManager m(dltest::Usage(), sim.Url("/files/a.bin"), output, taskFile, r.sizeLimit);
        EXPECT_EQ(m.allowedSize(), r.allowed);
        EXPECT_EQ(m.loadDownloadTask("Download"), r.expected);
        const std::string claimed = std::to_string(r.claimed != 0 ? r.claimed : kSize);
        const std::string refusal = " Content length refused: the server claims " + claimed + " bytes, at most " +
                                    std::to_string(r.allowed) + " allowed";
        EXPECT_EQ(dltest::LogCapture::Get().Contains(refusal), r.expected == EC_SizeRefused) << refusal;
        if (r.expected != EC_SizeRefused) {
            EXPECT_EQ(m.allTasks().size(), 3u);
            continue;
        }
        EXPECT_TRUE(m.allTasks().empty());
        EXPECT_EQ(m.contentLength(), 0);
        // The probe itself answered: its record says so.
        const auto events = dltest::Events("Other", "Download");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].label, "Success/Null/Null/Null/Null");
    }
}

// Task files from tests/data/download, with @URL@, @PATH@ and @ETAG@ filled in.
TEST_F(PlannerTest, TaskFileReadAndCheck) {
    AddFile(sim, "/files/a.bin", 3500000, 1);
    struct Row {
        const char* file;
        bool resumed;               // false: " taskinfo file error" and a fresh plan
        bool firstDemoted = false;  // segment 1 saved as finished but short: fetched again
    } rows[] = {
        {"resume.xml", true},
        {"finished-short.xml", true, true},  // a row torn by a kill between two saves
        {"resume-old-format.xml", true},     // written without validators
        {"length-differs.xml", false},
        {"etag-differs.xml", false},  // same size, another version
        {"out-of-order.xml", false},
        {"overlap.xml", false},
        {"gap.xml", false},
        {"last-short.xml", false},  // last segment does not end at the content length
        {"truncated.xml", false},
        {"empty.xml", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        dltest::LogCapture::Get().Clear();
        std::string text = dltest::TestData(r.file);
        // The stored address has expired since: resumed segments take the probed one.
        text = dltest::ReplaceAll(text, "@URL@", "http://127.0.0.1:1/expired/a.bin");
        text = dltest::ReplaceAll(text, "@PATH@", output);
        text = dltest::ReplaceAll(text, "@ETAG@", "&quot;golden-etag&quot;");
        dltest::WriteFile(taskFile, text);

        CDownloadTaskManager m(dltest::Usage(), sim.Url("/files/a.bin"), output, taskFile);
        ASSERT_EQ(m.loadDownloadTask("Download"), EC_Success);
        EXPECT_EQ(dltest::LogCapture::Get().Contains(" Load tasks from file success!"), r.resumed);
        EXPECT_EQ(dltest::LogCapture::Get().Contains(" taskinfo file error"), !r.resumed);
        ASSERT_EQ(m.allTasks().size(), 3u);
        EXPECT_EQ(m.identity().etag, kEtag);
        if (r.resumed && !r.firstDemoted) {
            // Finished segments are never handed out again; the others resume
            // where their bytes stopped.
            EXPECT_EQ(Segment(m, 0)->status.load(), TaskFinished);
            EXPECT_TRUE(Segment(m, 0)->isComplete());
            EXPECT_EQ(Segment(m, 1)->nextByte(), 1049576);
            EXPECT_EQ(Segment(m, 2)->nextByte(), 2097152);
            EXPECT_EQ(m.dispatchedTasks().size(), 1u);
            EXPECT_EQ(m.pendingTasks().size(), 2u);
            EXPECT_EQ(m.downloadTime(), 1200);
            EXPECT_EQ(m.getDownloadedBytes(), kMiB + 1001 + 1);
            EXPECT_EQ(m.getRetryCount(), 0);  // stored request times are not read
        } else if (r.resumed) {
            EXPECT_EQ(Segment(m, 0)->status.load(), TaskWaiting);
            EXPECT_EQ(Segment(m, 0)->nextByte(), 5);
            EXPECT_EQ(m.dispatchedTasks().size(), 0u);
            EXPECT_EQ(m.pendingTasks().size(), 3u);
        } else {
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(Segment(m, i)->status.load(), TaskWaiting);
                EXPECT_EQ(Segment(m, i)->nextByte(), Segment(m, i)->startPos);
            }
            EXPECT_EQ(m.downloadTime(), 0);
            EXPECT_EQ(m.pendingTasks().size(), 3u);
        }
        EXPECT_EQ(m.source().address, sim.Url("/files/a.bin"));
    }
}

TEST_F(PlannerTest, SavedTaskFileMatchesGolden) {
    AddFile(sim, "/files/a.bin", 3500000, 1);
    CDownloadTaskManager m(dltest::Usage(), sim.Url("/files/a.bin"), output, taskFile);
    int syncs = 0;
    m.setDataSync([&syncs] {
        ++syncs;
        return true;
    });
    ASSERT_EQ(m.generateDownloadTask(""), EC_Success);
    // nextByte is the next byte to fetch, so 1048576 lies just past the inclusive end 1048575 and
    // nothing is missing.
    Segment(m, 0)->setNextByte(kMiB);  // complete
    Segment(m, 0)->status = TaskFinished;
    // 2097151 is this segment's own inclusive end, so that byte is still to come.
    Segment(m, 1)->setNextByte(2 * kMiB - 1);  // one byte short: stored as not complete
    Segment(m, 1)->status = TaskRunning;
    Segment(m, 1)->requestTimes = 2;
    m.addDownloadTime(1200);
    ASSERT_EQ(m.saveTaskFile(), 1);
    EXPECT_EQ(syncs, 1);  // the data is flushed before the plan that counts it
    EXPECT_FALSE(std::filesystem::exists(taskFile + ".tmp"));

    std::string golden = dltest::TestData("saved.xml");
    golden = dltest::ReplaceAll(golden, "@URL@", sim.Url("/files/a.bin"));
    golden = dltest::ReplaceAll(golden, "@PATH@", output);
    // Quotes stay bare here, as this text is compared with what the manager writes and is not
    // parsed.
    golden = dltest::ReplaceAll(golden, "@ETAG@", kEtag);
    // The date comes from what the probe recorded, so the golden file does not have to fix one.
    golden = dltest::ReplaceAll(golden, "@LASTMODIFIED@", m.identity().lastModified);
    EXPECT_EQ(dltest::ReadFile(taskFile), golden);

    // An empty plan never replaces a saved one.
    CDownloadTaskManager empty(dltest::Usage(), sim.Url("/files/a.bin"), output, taskFile);
    EXPECT_EQ(empty.saveTaskFile(), 0);
    EXPECT_EQ(dltest::ReadFile(taskFile), golden);
}

namespace {

// A task file of tests/data/download as an earlier run left it: written for
// an output path since moved, its segments fetched from an address that has
// expired since.
std::string MovedPlan(const std::string& name, const std::string& url) {
    std::string text = dltest::TestData(name);
    text = dltest::ReplaceAll(text, "@OLDURL@", "http://127.0.0.1:1/expired/a.bin?sig=1&amp;t=2");
    text = dltest::ReplaceAll(text, "@OLDPATH@", "/moved/away/a.bin");
    text = dltest::ReplaceAll(text, "@URL@", url);
    return dltest::ReplaceAll(text, "@ETAG@", kEtag);
}

}  // namespace

// Read and written again with nothing changed, a task file comes back byte
// for byte, and reading it gives the plan it describes.
TEST_F(PlannerTest, TaskFileReadAndWrittenAgainIsTheSame) {
    const std::string text = MovedPlan("moved.xml", "");
    dltest::WriteFile(taskFile, text);
    CDownloadTaskManager m(dltest::Usage(), sim.Url("/files/a.bin"), output, taskFile);
    m.readTaskFile();
    EXPECT_EQ(m.taskCount(), 3);
    EXPECT_EQ(m.contentLength(), 3500000);
    EXPECT_EQ(m.downloadTime(), 1200);
    EXPECT_EQ(m.identity().etag, kEtag);
    EXPECT_EQ(m.identity().lastModified, "Mon, 04 Jan 2027 06:00:00 GMT");
    struct Seg {
        int64_t start, end, limit, next;
        int32_t status;
    } segs[] = {
        {0, 1048575, 1048576, 1048576, TaskFinished},
        {1048576, 2097151, 2097152, 1049576, TaskRunning},
        {2097152, 3500000, 3500000, 2097152, TaskWaiting},
    };
    ASSERT_EQ(m.allTasks().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CDownloadTask* t = Segment(m, i);
        EXPECT_EQ(t->id.load(), static_cast<int32_t>(i) + 1);
        EXPECT_EQ(t->startPos, segs[i].start);
        EXPECT_EQ(t->endPos, segs[i].end);
        EXPECT_EQ(t->limit(), segs[i].limit);
        EXPECT_EQ(t->nextByte(), segs[i].next);
        EXPECT_EQ(t->status.load(), segs[i].status);
    }
    EXPECT_EQ(m.dispatchedTasks().size(), 1u);
    EXPECT_EQ(m.pendingTasks().size(), 2u);

    std::filesystem::remove(taskFile);
    ASSERT_EQ(m.saveTaskFile(), 1);
    EXPECT_EQ(dltest::ReadFile(taskFile), text);
}

// Resumed, then saved: every row keeps the output path it was stored with,
// the finished segment its address, and the others name the address just
// probed, the one they are fetched from now.
TEST_F(PlannerTest, ResumedTaskFileSavesAsGolden) {
    AddFile(sim, "/files/a.bin", 3500000, 1);
    dltest::LogCapture::Get().Clear();
    dltest::WriteFile(taskFile, MovedPlan("moved.xml", ""));
    CDownloadTaskManager m(dltest::Usage(), sim.Url("/files/a.bin"), output, taskFile);
    ASSERT_EQ(m.loadDownloadTask("Download"), EC_Success);
    ASSERT_TRUE(dltest::LogCapture::Get().Contains(" Load tasks from file success!"));
    ASSERT_EQ(m.saveTaskFile(), 1);
    EXPECT_EQ(dltest::ReadFile(taskFile), MovedPlan("moved-resumed.xml", sim.Url("/files/a.bin")));
}

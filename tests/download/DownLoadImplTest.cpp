#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "TestUtil.h"
#include "config/TestSettings.h"
#include "download/CTask.h"
#include "download/DownLoadImpl.h"
#include "download/DownloadTuning.h"
#include "fakes/FakeOs.h"
#include "support/Eventually.h"
#include "support/SimServer.h"
#include "transfer/TrustStore.h"

// Handed to posix_spawn so that the child processes inherit the environment of the test.
extern char** environ;

namespace {

// Also the size of one segment in the plans below and the smallest finished file accepted when a
// minimum is required: kMiB - 1 bytes give result 15.
constexpr int64_t kMiB = 1048576;

// Production limits except the pause between failed size probes; tests of
// the no-data limit shorten it themselves.
DownloadTuning TestTuning() {
    // A size probe is tried 5 times before it fails, so without the zero pause each row that
    // expects result 6 would sit through the waits in between.
    DownloadTuning t;
    t.probeRetryDelayMs = 0;
    return t;
}

using support::Eventually;

// The Range headers of the GETs the simulator saw for path.
std::vector<std::string> Ranges(sim::SimServer& sim, const std::string& path) {
    // The order is that of the simulator's request list. Segments are fetched in parallel, so a
    // caller that compares the whole list has to sort it first.
    std::vector<std::string> out;
    for (const auto& r : sim.Requests(path))
        if (r["method"].asString() == "GET") out.push_back(r["headers"]["Range"].asString());
    return out;
}

// Shared setup for the plain HTTP tests. The tuning is installed for the lifetime of the fixture;
// a test that needs other limits opens a second ScopedDownloadTuning inside its own scope.
class SuperDownloadTest : public testing::Test {
protected:
    // The usage sink outlives each test, so events of an earlier test would otherwise be counted
    // here. The output path depends on the temp folder of the fixture's own FakeOs.
    void SetUp() override {
        dltest::Usage().Clear();
        output = os.folders.temp + "/setup.exe";
    }
    // Builds a new CDownLoadImpl for each call, so two calls in one test share no downloader
    // object, and a resume has to come from the files on disk. The progress log is not cleared
    // between calls.
    int Download(const std::string& url, bool mainPackage = true, bool requireMin = true) {
        CDownLoadImpl impl(dltest::Usage(), &progress);
        return impl.SuperDownloadFile(url, output, report, mainPackage, requireMin);
    }
    fakes::FakeOs os;
    ScopedDownloadTuning tuning{TestTuning()};
    sim::SimServer sim;
    dltest::ProgressLog progress;
    std::string output, report;
};

}  // namespace

TEST_F(SuperDownloadTest, EveryResultCode) {
    struct Ctx {
        sim::SimServer& sim;
        fakes::FakeOs& os;
        DownloadTuning& tuning;
        std::string url, output;
        bool requireMin = true;
    };
    struct Row {
        const char* name;
        int expected;
        std::function<void(Ctx&)> setup;
        const char* log;  // logged line (substring); null: none checked
    };
    const Row rows[] = {
        {"1 success", 1, [](Ctx&) {}, " Average speed: "},
        {"6 size probe failed", 6, [](Ctx& c) { c.url = c.sim.Url("/files/missing.bin"); },
         "Get ContentLength Fail, tried 5 times"},
        {"13 redirect loop", 13, [](Ctx& c) { c.sim.Fault(sim::FaultJson("/files/a.bin", "redirect_loop")); },
         ", error CURLE_TOO_MANY_REDIRECTS"},
        {"7 output file cannot be opened", 7, [](Ctx& c) { c.output = c.os.folders.temp + "/no/such/dir/a.exe"; },
         "local file is NULL"},
        {"8 no download thread", 8, [](Ctx& c) { c.tuning.threadCount = -1; }, " createThreads is empty"},
        {"9 no network", 9, [](Ctx& c) { c.os.network.alive = false; }, "network is  no  alive"},
        {"10 no data", 10,
         [](Ctx& c) {
             Json::Value f = sim::FaultJson("/files/a.bin", "stall_after");
             f["bytes"] = 100000;
             c.sim.Fault(f);
             c.tuning.noSpeedMs = 1500;
         },
         "too long no speed:"},
        {"10 drip-fed below the speed floor", 10,
         [](Ctx& c) {
             c.sim.AddVirtualFile("/files/a.bin", 40000, 1);  // one segment: about 10 s at the rate
             Json::Value f = sim::FaultJson("/files/a.bin", "rate");
             f["bytes_per_sec"] = 4000;
             c.sim.Fault(f);
             c.requireMin = false;
             c.tuning.threadCount = 1;
             c.tuning.minSpeedBytesPerS = 64 * 1024;
             c.tuning.minSpeedWindowMs = 1000;
         },
         " Too slow: "},
        {"11 CDN address with too many segment retries", 11,
         [](Ctx& c) {
             Json::Value f = sim::FaultJson("/files/a.bin", "drop_after");
             f["bytes"] = 1000;
             c.sim.Fault(f);
             c.url = "http://dl.localhost:" + std::to_string(c.sim.Port()) + "/files/a.bin";
         },
         " > 3 * 3"},
        {"12 stopped with bytes missing: the file changes under every plan", 12,
         [](Ctx& c) {
             Json::Value f = sim::FaultJson("/files/a.bin", "etag");
             f["value"] = "\"another-version\"";
             f["method"] = "GET";
             c.sim.Fault(f);
         },
         " Remote file changed during the download"},
        {"1 a plan saved as finished with bytes missing is fetched again", 1,
         [](Ctx& c) {
             dltest::WriteVirtualContent(c.output, 1, 3500000, 0, kMiB + 1000);  // what segment 2 claims
             std::string text = dltest::TestData("finished-short.xml");
             text = dltest::ReplaceAll(text, "@URL@", c.url);
             text = dltest::ReplaceAll(text, "@PATH@", c.output);
             text = dltest::ReplaceAll(text, "@ETAG@", "");
             dltest::WriteFile(c.output + ".xml", text);
         },
         " Task 1 saved as finished at 5, fetched again"},
        {"1 a task file without its output file starts afresh", 1,
         [](Ctx& c) {
             std::string text = dltest::TestData("resume.xml");
             text = dltest::ReplaceAll(text, "@URL@", c.url);
             text = dltest::ReplaceAll(text, "@PATH@", c.output);
             text = dltest::ReplaceAll(text, "@ETAG@", "");
             dltest::WriteFile(c.output + ".xml", text);
         },
         " Output file was missing; its task file is discarded"},
        {"15 finished file below 1 MiB", 15, [](Ctx& c) { c.sim.AddVirtualFile("/files/a.bin", kMiB - 1, 1); },
         nullptr},
        {"1 small file without a minimum", 1,
         [](Ctx& c) {
             c.sim.AddVirtualFile("/files/a.bin", kMiB - 1, 1);
             c.requireMin = false;
         },
         nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        dltest::LogCapture::Get().Clear();
        dltest::Usage().Clear();
        sim.Reset();
        sim.AddVirtualFile("/files/a.bin", 3500000, 1);
        DownloadTuning t = TestTuning();
        const std::string folder = os.folders.temp + "/" + std::to_string(&r - rows);  // one per row
        std::filesystem::create_directories(folder);
        Ctx c{sim, os, t, sim.Url("/files/a.bin"), folder + "/setup.exe"};
        os.network.alive = true;
        r.setup(c);
        ScopedDownloadTuning scoped(t);
        CDownLoadImpl impl(dltest::Usage());
        std::string cdn;
        EXPECT_EQ(impl.SuperDownloadFile(c.url, c.output, cdn, true, c.requireMin), r.expected);
        if (r.log) {
            EXPECT_TRUE(dltest::LogCapture::Get().Contains(r.log)) << r.log;
        }
        if (r.expected == 1) {
            EXPECT_EQ(dltest::Md5Hex(c.output), sim::VirtualMd5Hex(1, std::filesystem::file_size(c.output)));
        }
    }
    os.network.alive = true;
}

TEST_F(SuperDownloadTest, SuccessReportsProgressAndEvents) {
    sim.AddVirtualFile("/files/a.bin", 3500000, 2);
    ASSERT_EQ(Download(sim.Url("/files/a.bin")), 1);
    EXPECT_EQ(dltest::Md5Hex(output), sim::VirtualMd5Hex(2, 3500000));
    EXPECT_EQ(report, "");
    const auto calls = progress.Calls();
    ASSERT_FALSE(calls.empty());
    // Several segments add to one total, yet the receiver must see a single figure that never
    // falls and the full size from the first call on.
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].second, 3500000);
        if (i > 0) {
            EXPECT_GE(calls[i].first, calls[i - 1].first);
        }
    }
    const auto funnels = dltest::Events("Download", "SliceDownloading");
    ASSERT_EQ(funnels.size(), 1u);
    EXPECT_EQ(funnels[0].kind, "funnelEx");
    EXPECT_EQ(funnels[0].values, (std::map<std::string, std::string>{{"", ""}}));
    ASSERT_EQ(dltest::Events("Other", "Download").size(), 1u);
    const auto speed = dltest::Events("DownloadSpeed", "Server");
    ASSERT_EQ(speed.size(), 1u);
    EXPECT_NE(speed[0].label.find("MB/s"), std::string::npos);

    // Everything is there already: nothing is fetched, the receiver hears
    // (size, size), no speed event.
    dltest::Usage().Clear();
    // Without this the list would still hold the GETs of the first run, and the check that the
    // second run fetches nothing could not pass.
    sim.ClearRequests();
    dltest::ProgressLog second;
    CDownLoadImpl impl(dltest::Usage(), &second);
    ASSERT_EQ(impl.SuperDownloadFile(sim.Url("/files/a.bin"), output, report, true, true), 1);
    EXPECT_TRUE(Ranges(sim, "/files/a.bin").empty());
    ASSERT_FALSE(second.Calls().empty());
    EXPECT_EQ(second.Calls().back(), std::make_pair(int64_t{3500000}, int64_t{3500000}));
    EXPECT_TRUE(dltest::Events("DownloadSpeed", "Server").empty());
}

// Servers that refuse HEAD (presigned addresses answer 403) or leave its
// length out are asked for the first byte with a GET instead.
TEST_F(SuperDownloadTest, HeadRefusedOrWithoutLengthFallsBackToAGetProbe) {
    struct Row {
        const char* name;
        int status;  // 0: HEAD answers without Content-Length
    } rows[] = {{"403", 403}, {"405", 405}, {"501", 501}, {"no length", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sim.Reset();
        // A finished file left by the row before would be accepted as it stands, and the fallback
        // would then not be shown to deliver the content. The task file goes for the same reason.
        std::remove(output.c_str());
        std::remove((output + ".xml").c_str());
        // The 17 bytes past 8 MiB keep the size from being a whole number of segments, so the tail
        // is covered as well.
        sim.AddVirtualFile("/files/presigned.bin", 8 * 1024 * 1024 + 17, 9);
        Json::Value fault = sim::FaultJson("/files/presigned.bin", row.status != 0 ? "status" : "no_length");
        if (row.status != 0) fault["status"] = row.status;
        // Limits the fault to HEAD. The GET that asks for the first byte and the segment requests
        // after it are answered normally.
        fault["method"] = "HEAD";
        sim.Fault(fault);
        ASSERT_EQ(Download(sim.Url("/files/presigned.bin")), 1);
        EXPECT_EQ(dltest::Md5Hex(output), sim::VirtualMd5Hex(9, 8 * 1024 * 1024 + 17));
    }
}

// Only a failure of both probes fails the plan, and it leaves no file behind.
TEST_F(SuperDownloadTest, FailedSizeProbeLeavesNoOutputFile) {
    struct Row {
        const char* name;
        const char* path;
        int status;  // for HEAD and GET; 0: no fault
    } rows[] = {{"both probes refused", "/files/presigned.bin", 403},
                {"both probes answer 405", "/files/presigned.bin", 405},
                {"no such file", "/files/missing.bin", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sim.Reset();
        std::remove(output.c_str());
        sim.AddVirtualFile("/files/presigned.bin", 3 * kMiB, 9);
        if (row.status != 0) {
            // No method is set, so the HEAD probe and the GET that stands in for it both get the
            // refusal and no source for the size remains.
            Json::Value fault = sim::FaultJson("/files/presigned.bin", "status");
            fault["status"] = row.status;
            sim.Fault(fault);
        }
        EXPECT_EQ(Download(sim.Url(row.path)), 6);
        EXPECT_FALSE(std::filesystem::exists(output));
        EXPECT_FALSE(std::filesystem::exists(output + ".xml"));
    }
}

TEST_F(SuperDownloadTest, CdnRetriesCountOnlyOnCdnAddresses) {
    struct Row {
        bool cdn;
        int expected;
    } rows[] = {{true, 11}, {false, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cdn);
        sim.Reset();
        sim.AddVirtualFile("/files/a.bin", 2500000, 3);  // 2 segments: more than 6 retries fail a CDN
        // The fault is used up after 7 answers. With 2 segments the limit is 2 * 3 = 6 retries, so
        // the seventh break ends a CDN download with 11. On the other address the retries are not
        // counted, and the download succeeds once the breaks stop.
        Json::Value drop = sim::FaultJson("/files/a.bin", "drop_after", 7);
        drop["bytes"] = 1000;
        sim.Fault(drop);
        std::filesystem::remove(output);
        std::filesystem::remove(output + ".xml");
        const std::string host = r.cdn ? "http://dl.localhost:" : "http://127.0.0.1:";
        EXPECT_EQ(Download(host + std::to_string(sim.Port()) + "/files/a.bin"), r.expected);
        if (r.expected == 1) {
            EXPECT_EQ(dltest::Md5Hex(output), sim::VirtualMd5Hex(3, 2500000));
        }
    }
}

TEST_F(SuperDownloadTest, SlowButSteadyIsNotNoData) {
    DownloadTuning t = TestTuning();
    // The whole transfer takes about three times this limit, so it passes only if the time is
    // measured from the last data received and not from the start. At 500000 bytes per second the
    // pauses between chunks stay far below 1000 ms.
    t.noSpeedMs = 1000;
    ScopedDownloadTuning scoped(t);
    sim.AddVirtualFile("/files/a.bin", 1500000, 4);  // one segment, about 3 s
    Json::Value rate = sim::FaultJson("/files/a.bin", "rate");
    rate["bytes_per_sec"] = 500000;  // a chunk every 50 ms
    sim.Fault(rate);
    EXPECT_EQ(Download(sim.Url("/files/a.bin")), 1);
    EXPECT_EQ(dltest::Md5Hex(output), sim::VirtualMd5Hex(4, 1500000));
}

TEST_F(SuperDownloadTest, CdnReportListsSegmentAnswersThatDifferFromTheProbe) {
    sim.AddVirtualFile("/files/a.bin", 3500000, 5);
    struct H {
        const char *name, *value, *method;
    } headers[] = {
        {"CF-RAY", "7d1c2b3a-FRA", "ANY"}, {"CF-Cache-Status", "MISS", "HEAD"}, {"CF-Cache-Status", "HIT", "GET"}};
    for (const H& h : headers) {
        Json::Value f = sim::FaultJson("/files/a.bin", "header");
        f["name"] = h.name;
        f["value"] = h.value;
        f["method"] = h.method;
        sim.Fault(f);
    }
    ASSERT_EQ(Download(sim.Url("/files/a.bin")), 1);
    EXPECT_EQ(report, "T(FRA/MISS);C(FRA/HIT;FRA/HIT;FRA/HIT;)");
    const auto cdn = dltest::Events("Download", "3.CDNStatus");
    ASSERT_FALSE(cdn.empty());
    EXPECT_EQ(cdn[0].label, "FRA/MISS");
}

TEST_F(SuperDownloadTest, LeftoverOfAnotherSizeIsDeleted) {
    sim.AddVirtualFile("/files/a.bin", 2500000, 6);
    dltest::WriteFile(output, "stale");
    // Belongs to the stale output and holds no tasks. It has to be deleted with that file; if it
    // were kept, reading it would log the error the test rules out below.
    dltest::WriteFile(output + ".xml", "<TaskInfo/>");
    ASSERT_EQ(Download(sim.Url("/files/a.bin")), 1);
    EXPECT_TRUE(dltest::LogCapture::Get().Contains(" Leftover file of 5 bytes, remote 2500000: removed"));
    EXPECT_FALSE(dltest::LogCapture::Get().Contains(" taskinfo file error"));  // the task file went too
    EXPECT_EQ(dltest::Md5Hex(output), sim::VirtualMd5Hex(6, 2500000));
}

TEST_F(SuperDownloadTest, ResumesFromTaskFileWithoutRefetching) {
    sim.AddVirtualFile("/files/a.bin", 3500000, 1);
    // Segment 1 complete and 1000 bytes of segment 2 on disk, as the task file says.
    dltest::WriteVirtualContent(output, 1, 3500000, 0, kMiB + 1000);
    std::string text = dltest::TestData("resume.xml");
    text = dltest::ReplaceAll(text, "@URL@", sim.Url("/files/a.bin"));
    text = dltest::ReplaceAll(text, "@PATH@", output);
    text = dltest::ReplaceAll(text, "@ETAG@", "");
    dltest::WriteFile(output + ".xml", text);
    ASSERT_EQ(Download(sim.Url("/files/a.bin")), 1);
    EXPECT_EQ(dltest::Md5Hex(output), sim::VirtualMd5Hex(1, 3500000));
    auto ranges = Ranges(sim, "/files/a.bin");
    // The two requests may arrive in either order. Sorting as text is enough here because both
    // start positions have seven digits.
    std::sort(ranges.begin(), ranges.end());
    // Segment 1 is not requested at all. Segment 2 goes on at 1048576 + 1000 = 1049576, its saved
    // position, and segment 3 is fetched whole. An end of 3500000 lies one past the last byte,
    // which HTTP treats as the end of the file.
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=1049576-2097151", "bytes=2097152-3500000"}));
}

TEST_F(SuperDownloadTest, ResumeAfterKill) {
    const uint64_t size = 16 * kMiB;
    sim.AddVirtualFile("/files/a.bin", size, 21);
    Json::Value rate = sim::FaultJson("/files/a.bin", "rate");
    rate["bytes_per_sec"] = 1000000;
    sim.Fault(rate);
    const std::string url = sim.Url("/files/a.bin"), taskFile = output + ".xml";

    // Four workers share 16 segments, so some finish while others are under
    // way; with a connection per segment all would end together.
    std::vector<std::string> args = {OI_DOWNLOAD_CHILD, url, output, "4"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    // Kill it once a saved plan shows finished segments and unfinished ones.
    auto finished = [&] {
        int n = 0;
        for (const auto& t : dltest::ReadSavedTasks(taskFile)) n += t.status == TaskFinished;
        return n;
    };
    const bool progressed = Eventually([&] { return finished() >= 1; });
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(progressed);
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto saved = dltest::ReadSavedTasks(taskFile);
    ASSERT_EQ(saved.size(), 16u);
    ASSERT_LT(finished(), 16);

    sim.Reset();
    sim.AddVirtualFile("/files/a.bin", size, 21);  // same file, no rate limit
    ASSERT_EQ(Download(url), 1);
    EXPECT_EQ(dltest::Md5Hex(output), sim::VirtualMd5Hex(21, size));
    // Finished segments were not fetched again; the others went on from their saved position.
    for (const std::string& range : Ranges(sim, "/files/a.bin")) {
        const int64_t from = std::stoll(range.substr(6));
        for (const auto& t : saved) {
            if (from < t.start || from > t.end) continue;
            EXPECT_NE(t.status, TaskFinished) << range;
            EXPECT_GE(from, t.downloaded) << range;
        }
    }
}

// The size is the same in both versions, so the size check cannot tell them apart. The change has
// to be noticed through the task file that the first run left beside its output.
TEST_F(SuperDownloadTest, FileChangedBetweenRuns) {
    sim.AddVirtualFile("/files/a.bin", 3000000, 41);
    ASSERT_EQ(Download(sim.Url("/files/a.bin")), 1);
    sim.AddVirtualFile("/files/a.bin", 3000000, 42);  // same size, new ETag
    dltest::LogCapture::Get().Clear();
    ASSERT_EQ(Download(sim.Url("/files/a.bin")), 1);
    EXPECT_TRUE(dltest::LogCapture::Get().Contains(" taskinfo file error"));
    EXPECT_EQ(dltest::Md5Hex(output), sim::VirtualMd5Hex(42, 3000000));
}

// Answers under way finish the version they began; the first request after
// the change finds it out (here the retry of an answer that broke), and the
// download starts again on the new version instead of mixing the two.
TEST_F(SuperDownloadTest, FileChangedDuringDownload) {
    // Four workers take runs of two segments each, which the late break needs.
    DownloadTuning fourWorkers = TestTuning();
    fourWorkers.threadCount = 4;
    ScopedDownloadTuning pinned(fourWorkers);
    const uint64_t size = 8 * kMiB;
    sim.AddVirtualFile("/files/a.bin", size, 51);
    Json::Value rate = sim::FaultJson("/files/a.bin", "rate");
    rate["bytes_per_sec"] = 1000000;
    sim.Fault(rate);
    // One answer breaks late in its run of two segments, well after the change.
    Json::Value drop = sim::FaultJson("/files/a.bin", "drop_after", 1);
    drop["bytes"] = Json::UInt64(2 * kMiB - 64 * 1024);
    sim.Fault(drop);
    int result = 0;
    std::thread worker([&] { result = Download(sim.Url("/files/a.bin")); });
    const bool started = Eventually([&] {
        for (const auto& t : dltest::ReadSavedTasks(output + ".xml"))
            if (t.downloaded > t.start) return true;
        return false;
    });
    sim.Reset();
    sim.AddVirtualFile("/files/a.bin", size, 52);  // same size, new content, no rate limit
    worker.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(dltest::LogCapture::Get().Contains(" Remote file changed during the download"));
    EXPECT_EQ(dltest::Md5Hex(output), sim::VirtualMd5Hex(52, size));
}

// The size a server claims bounds nothing by itself: the caller's expected
// size (the download information's file size) and the engine's cap do, and a
// refused claim ends the download before a segment, a task file or a byte
// of disk is given to it.
TEST_F(SuperDownloadTest, ClaimedSizeAboveTheExpectedSizeIsRefused) {
    constexpr int64_t kSize = 3000000;
    struct Row {
        const char* name;
        int64_t sizeLimit;  // what the caller expects; 0: nothing
        int64_t claimed;    // the size probe's answer; 0: the real size
        int64_t cap;        // DownloadTuning::maxContentLength; 0: the production value
        bool leftover;      // an earlier run's output and task file are there
        int expected;
        const char* log;  // a line that must appear; null: none checked
    } rows[] = {
        {"the expected size", kSize, 0, 0, false, 1, nullptr},
        {"smaller than expected", kSize + 1, 0, 0, false, 1, nullptr},
        {"one byte more than expected", kSize, kSize + 1, 0, false, 16,
         " Content length refused: the server claims 3000001 bytes, at most 3000000 allowed"},
        {"nothing expected, more than the cap", 0, 0, 2 * kMiB, false, 16,
         " Content length refused: the server claims 3000000 bytes, at most 2097152 allowed"},
        {"expected more than the cap: the cap holds", 4 * kMiB, 0, 2 * kMiB, false, 16,
         " Content length refused: the server claims 3000000 bytes, at most 2097152 allowed"},
        // A refused claim proves nothing about the files already there.
        {"a saved plan and a claim above the expected size", kSize, 2 * kSize, 0, true, 16,
         " Content length refused: the server claims 6000000 bytes, at most 3000000 allowed"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        sim.Reset();
        dltest::LogCapture::Get().Clear();
        std::filesystem::remove(output);
        std::filesystem::remove(output + ".xml");
        sim.AddVirtualFile("/files/a.bin", kSize, 8);
        const std::string url = sim.Url("/files/a.bin");
        std::string leftoverMd5;
        if (r.leftover) {
            dltest::WriteVirtualContent(output, 8, kSize, 0, kMiB + 1000);
            leftoverMd5 = dltest::Md5Hex(output);
            std::string text = dltest::TestData("resume.xml");  // a plan of 3500000 bytes
            text = dltest::ReplaceAll(text, "@URL@", url);
            text = dltest::ReplaceAll(text, "@PATH@", output);
            text = dltest::ReplaceAll(text, "@ETAG@", "");
            dltest::WriteFile(output + ".xml", text);
        }
        if (r.claimed != 0) {
            Json::Value lie = sim::FaultJson("/files/a.bin", "wrong_total");
            lie["total"] = Json::Int64(r.claimed);
            sim.Fault(lie);
        }
        DownloadTuning t = TestTuning();
        if (r.cap != 0) t.maxContentLength = r.cap;
        ScopedDownloadTuning scoped(t);
        CDownLoadImpl impl(dltest::Usage());
        EXPECT_EQ(impl.SuperDownloadFile(url, output, report, true, true, r.sizeLimit), r.expected);
        if (r.log) {
            EXPECT_TRUE(dltest::LogCapture::Get().Contains(r.log)) << r.log;
        }
        if (r.expected == 1) {
            EXPECT_EQ(dltest::Md5Hex(output), sim::VirtualMd5Hex(8, kSize));
            continue;
        }
        EXPECT_TRUE(Ranges(sim, "/files/a.bin").empty()) << "no segment was fetched";
        EXPECT_EQ(std::filesystem::exists(output), r.leftover);
        EXPECT_EQ(std::filesystem::exists(output + ".xml"), r.leftover);
        if (r.leftover) {
            EXPECT_EQ(dltest::Md5Hex(output), leftoverMd5) << "left as it was";
        }
    }
}

namespace {

// A line "Name:   N kB" of a /proc status text, in kB; -1 when absent.
int64_t StatusKb(const std::string& status, const std::string& name) {
    // The conversion skips the blanks after the colon and stops at the unit: "VmRSS:    5120 kB"
    // gives 5120.
    const size_t at = status.find(name + ":");
    return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + name.size() + 1);
}

}  // namespace

// A size probe that claims 2^60 bytes, from the package's host or from a
// redirect target, ends the download at once, and the process stays small.
// The download runs in a child whose resident size is watched (and which is
// killed should it grow past the bound), so no plan of that size can take
// the machine's memory.
TEST_F(SuperDownloadTest, HugeClaimedSizeEndsTheDownloadInASmallProcess) {
    constexpr int64_t kResidentBoundKb = 100 * 1024;  // a plan of the claimed size would need terabytes
    struct Row {
        const char* name;
        bool redirected;  // the package's address redirects to the lying one
    } rows[] = {{"the package's host", false}, {"a redirect target", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        sim.Reset();
        std::filesystem::remove(output);
        sim.AddVirtualFile("/files/a.bin", 3 * kMiB, 9);
        sim.AddVirtualFile("/files/b.bin", 3 * kMiB, 9);
        Json::Value lie = sim::FaultJson(r.redirected ? "/files/b.bin" : "/files/a.bin", "wrong_total");
        // At 1 MiB for each segment, 2^60 bytes would make 2^40 segments, about 1.1 million
        // million entries, so the claim has to be refused before a plan is built.
        lie["total"] = Json::UInt64(1) << 60;
        sim.Fault(lie);
        if (r.redirected) {
            Json::Value hop = sim::FaultJson("/files/a.bin", "redirect");
            hop["to"] = "/files/b.bin";
            sim.Fault(hop);
        }

        const std::string peakFile = output + ".peak";
        std::vector<std::string> args = {OI_DOWNLOAD_CHILD, sim.Url("/files/a.bin"), output};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Sends the child's standard output to a file, from which its peak memory figure is read
        // once it has ended.
        posix_spawn_file_actions_addopen(&actions, 1, peakFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);

        int status = 0;
        int64_t mostKb = 0;
        // Each poll first asks, without blocking, whether the child has ended, which also reaps
        // it. Otherwise it samples the resident size and stops as soon as the bound is passed. A
        // missing figure reads as -1 and leaves the maximum unchanged.
        const bool ended = Eventually([&] {
            if (waitpid(pid, &status, WNOHANG) == pid) return true;
            mostKb = std::max(mostKb, StatusKb(dltest::ReadFile("/proc/" + std::to_string(pid) + "/status"), "VmRSS"));
            return mostKb > kResidentBoundKb;
        });
        // Only in these two cases has the child not been reaped yet, so the process id still
        // belongs to it and both the kill and the blocking wait are valid.
        if (!ended || mostKb > kResidentBoundKb) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(ended) << "still running after a minute";
        ASSERT_LE(mostKb, kResidentBoundKb) << "killed: the resident size grew past the bound";
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 16);
        // Sampling can miss a short peak, so the high-water mark the child wrote is checked too.
        // The test for more than 0 keeps an absent figure, -1, from passing as a small one.
        const int64_t peakKb = StatusKb(dltest::ReadFile(peakFile), "VmHWM");
        EXPECT_GT(peakKb, 0);
        EXPECT_LE(peakKb, kResidentBoundKb);
        EXPECT_FALSE(std::filesystem::exists(output));
        EXPECT_FALSE(std::filesystem::exists(output + ".xml"));
        for (const char* path : {"/files/a.bin", "/files/b.bin"}) EXPECT_TRUE(Ranges(sim, path).empty()) << path;
    }
}

namespace {
// The simulator over TLS with the test PKI's server certificate.
sim::SimServerOptions TlsOptions(const sim::TestPki& pki) {
    sim::SimServerOptions options;
    options.tls = true;
    options.certFile = pki.serverCert;
    options.keyFile = pki.serverKey;
    return options;
}
}  // namespace

TEST(SuperDownloadHttps, TrustsTheConfiguredCaOnly) {
    fakes::FakeOs os;
    ScopedDownloadTuning tuning(TestTuning());
    const sim::TestPki pki = sim::TestPki::Create(os.root + "/pki");
    sim::SimServer sim(TlsOptions(pki));
    sim.AddVirtualFile("/files/a.bin", 2500000, 61);
    struct Row {
        const char* name;
        std::string caFile;
        int expected;
    } rows[] = {{"test CA configured", pki.caFile, 1},
                {"unrelated CA configured", pki.otherCaFile, 6},
                {"system store only", "", 6}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        dltest::LogCapture::Get().Clear();
        os.WriteTestSettings("[Endpoints]\nCaFile=" + r.caFile + "\n");
        FuntionImpl::ReloadTestSettings();
        const std::string output = os.folders.temp + "/tls-" + std::to_string(r.expected) + r.caFile.substr(0, 0);
        std::filesystem::remove(output);
        std::filesystem::remove(output + ".xml");
        std::string report;
        CDownLoadImpl impl(dltest::Usage());
        EXPECT_EQ(impl.SuperDownloadFile(sim.Url("/files/a.bin"), output, report, false, true), r.expected);
        if (r.expected == 1) {
            EXPECT_EQ(dltest::Md5Hex(output), sim::VirtualMd5Hex(61, 2500000));
        } else {
            EXPECT_TRUE(dltest::LogCapture::Get().Contains(" Curl Else Error: 60"));
        }
    }
}

// One trust store for the process and TLS sessions shared between the
// connections to a host: later connections resume the first one's session
// (on a quiet machine all of them; when many start at the very moment a
// ticket is replaced, some make their own), and the store is built once,
// not per connection.
TEST(SuperDownloadHttps, OneFullHandshakePerHostTheOthersResume) {
    fakes::FakeOs os;
    DownloadTuning t = TestTuning();
    t.threadCount = 4;
    ScopedDownloadTuning tuning(t);
    const sim::TestPki pki = sim::TestPki::Create(os.root + "/pki");
    sim::SimServer sim(TlsOptions(pki));
    sim.AddVirtualFile("/files/a.bin", 8 * kMiB, 62);
    os.WriteTestSettings("[Endpoints]\nCaFile=" + pki.caFile + "\n");
    FuntionImpl::ReloadTestSettings();
    const std::string output = os.folders.temp + "/resumed.bin";
    std::string report;
    CDownLoadImpl impl(dltest::Usage());
    const int storesBefore = transfer::TrustStore::Built();
    ASSERT_EQ(impl.SuperDownloadFile(sim.Url("/files/a.bin"), output, report, false, true), 1);
    EXPECT_LE(transfer::TrustStore::Built() - storesBefore, 1) << "a trust store per connection";
    std::map<int, bool> resumedByConnection;  // each connection's first request
    for (const auto& r : sim.Requests("/files/a.bin"))
        resumedByConnection.emplace(r["remote_port"].asInt(), r["tls_resumed"].asBool());
    int full = 0;
    for (const auto& [port, resumed] : resumedByConnection) full += resumed ? 0 : 1;
    EXPECT_GE(resumedByConnection.size(), 2u);
    EXPECT_GE(full, 1);
    EXPECT_LT(full, static_cast<int>(resumedByConnection.size())) << "no connection resumed a session";
}

// Five GiB from a sparse file of the simulator: offsets past 2 GiB and 4 GiB.
TEST_F(SuperDownloadTest, LargeFilePast4GiB) {
    const uint64_t size = 5 * 1024 * kMiB + 4097;
    std::error_code ec;
    // Asks about the folder, because the output does not exist yet. If the query fails the test
    // still runs; it is skipped only when the free space is known to be less than the file plus
    // 512 MiB.
    const auto space = std::filesystem::space(std::filesystem::path(output).parent_path(), ec);
    if (!ec && space.available < size + 512 * kMiB) GTEST_SKIP() << "not enough free disk for a 5 GiB file";
    sim.AddVirtualFile("/files/big.bin", size, 71);
    ASSERT_EQ(Download(sim.Url("/files/big.bin")), 1);
    ASSERT_EQ(std::filesystem::file_size(output), size);
    // Compares block by block with generated content, so a wrong offset shows up as the position
    // of the first bad byte rather than as a different hash.
    EXPECT_EQ(dltest::FirstVirtualMismatch(output, 71, size), -1);
}

// A server that answers a range with the whole file or with another range
// is asked for the whole file once, as one stream; when it will not send
// that either, the download fails with its own result. Either way a handful
// of requests, never a flood.
TEST_F(SuperDownloadTest, RangesThatAreNotHonoured) {
    constexpr uint64_t kSize = 4 * kMiB + 1000;  // four segments
    struct Row {
        const char* name;
        Json::Value fault;
        int expected;
        size_t mostGets;
        const char* log;
    };
    auto fault = [](const char* kind, bool always = false) {
        Json::Value f = sim::FaultJson("/files/a.bin", kind);
        if (always) f["always"] = true;
        return f;
    };
    const Row rows[] = {
        {"every range answered with 200 and the whole file", fault("ignore_range"), 1, 4,
         " The server does not honour ranges: the rest of the file comes as one stream"},
        {"every range answered with another range", fault("wrong_range"), 1, 4,
         " The server does not honour ranges: the rest of the file comes as one stream"},
        {"the whole file answered with a range too", fault("wrong_range", true), 17, 4,
         " Download stopped: the server honours no ranges and does not send the whole file"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        dltest::LogCapture::Get().Clear();
        sim.Reset();
        sim.AddVirtualFile("/files/a.bin", kSize, 8);
        sim.Fault(r.fault);
        std::filesystem::remove(output);
        std::filesystem::remove(output + ".xml");
        DownloadTuning t = TestTuning();
        t.threadCount = 2;
        ScopedDownloadTuning scoped(t);
        EXPECT_EQ(Download(sim.Url("/files/a.bin")), r.expected);
        if (r.expected == 1) {
            EXPECT_EQ(dltest::Md5Hex(output), sim::VirtualMd5Hex(8, kSize));
        }
        // The two first requests, then one stream (a refused stream is not asked again).
        EXPECT_LE(Ranges(sim, "/files/a.bin").size(), r.mostGets);
        EXPECT_TRUE(dltest::LogCapture::Get().Contains(r.log)) << r.log;
    }
}

// Refusals are asked again later and later, and a download that keeps
// failing stops before it has asked or received four times its file.
TEST_F(SuperDownloadTest, RefusalsBackOffAndTheTrafficIsBounded) {
    constexpr uint64_t kSize = 4 * kMiB;
    sim.AddVirtualFile("/files/a.bin", kSize, 9);
    {
        // Every GET refused: the back-off (0.1 s, doubling) leaves a few
        // requests per worker until the speed floor ends the download.
        SCOPED_TRACE("every GET answered 503");
        Json::Value f = sim::FaultJson("/files/a.bin", "status");
        f["status"] = 503;
        f["method"] = "GET";
        sim.Fault(f);
        DownloadTuning t = TestTuning();
        t.threadCount = 2;
        t.minSpeedWindowMs = 2000;
        ScopedDownloadTuning scoped(t);
        EXPECT_EQ(Download(sim.Url("/files/a.bin")), 10);
        // Passes at 0, 0.1, 0.3, 0.7, 1.5 and 3.1 s at the most: two requests each.
        EXPECT_LE(Ranges(sim, "/files/a.bin").size(), 12u);
        EXPECT_TRUE(dltest::LogCapture::Get().Contains(" time(s) in a row without progress; next request in 800 ms"));
    }
    {
        // The whole file breaks off before the first byte not yet here, every
        // time: no progress, and the allowance of requests runs out.
        SCOPED_TRACE("the stream always breaks");
        dltest::LogCapture::Get().Clear();
        sim.Reset();
        sim.AddVirtualFile("/files/a.bin", kSize, 9);
        sim.Fault(sim::FaultJson("/files/a.bin", "ignore_range"));
        Json::Value drop = sim::FaultJson("/files/a.bin", "drop_after");
        drop["bytes"] = 300000;
        sim.Fault(drop);
        std::filesystem::remove(output);
        std::filesystem::remove(output + ".xml");
        DownloadTuning t = TestTuning();
        t.threadCount = 2;
        t.retryBackoffMs = 1;
        t.retryBackoffMaxMs = 4;
        ScopedDownloadTuning scoped(t);
        EXPECT_EQ(Download(sim.Url("/files/a.bin")), 18);
        // Four times the four segments and the spare sixteen, and the two in flight.
        EXPECT_LE(Ranges(sim, "/files/a.bin").size(), 4u * 4 + 16 + 1 + 2);
        EXPECT_TRUE(dltest::LogCapture::Get().Contains(" Download stopped: 33 requests for 4 segments"));
    }
}

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "TestUtil.h"
#include "download/CDownloader.h"
#include "download/DownloadTuning.h"
#include "download/EnumErrorCode.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeOs.h"
#include "platform/Os.h"
#include "support/Eventually.h"
#include "support/SimServer.h"

namespace {

class DriverTest : public testing::Test {
protected:
    void SetUp() override {
        output = os.folders.temp + "/a.bin";
        taskFile = output + ".xml";
    }
    fakes::FakeOs os;
    sim::SimServer sim;
    std::string output, taskFile;
};

using support::Eventually;

}  // namespace

TEST_F(DriverTest, DownloadsAndStopsByItself) {
    sim.AddVirtualFile("/files/a.bin", 1000, 3);
    CDownloader d(dltest::Usage(), sim.Url("/files/a.bin"), output, taskFile, 4);
    ASSERT_EQ(d.downloadInit(""), EC_Success);
    EXPECT_FALSE(d.dispatched());
    d.startDownload();
    ASSERT_TRUE(d.waitForThread(60000));
    EXPECT_EQ(d.state(), CDownloader::DownloaderStop);
    EXPECT_TRUE(d.dispatched());
    const DownloadSnapshot info = d.downloadInfo();
    EXPECT_EQ(info.downloaded, 1001);  // one segment counted as 1001 bytes
    EXPECT_DOUBLE_EQ(info.percent, 100.1);
    EXPECT_EQ(info.retries, 0);
    EXPECT_EQ(d.getCdnReport(), "");
    d.releaseDownload();
    EXPECT_EQ(d.state(), CDownloader::DownloaderIdle);
    EXPECT_EQ(dltest::Md5Hex(output), sim::VirtualMd5Hex(3, 1000));
    const auto saved = dltest::ReadSavedTasks(taskFile);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].status, TaskFinished);
    EXPECT_EQ(saved[0].downloaded, 1000);
    EXPECT_TRUE(dltest::LogCapture::Get().Contains(" Download will stop"));
    EXPECT_TRUE(dltest::LogCapture::Get().Contains(" Stopping Download,Update DownloadInfo"));
    EXPECT_TRUE(dltest::LogCapture::Get().Contains(" Download Stopped！"));
    EXPECT_FALSE(dltest::LogCapture::Get().Contains("Mission Failed"));

    // Loaded with every segment finished: straight to stop, nothing dispatched.
    dltest::LogCapture::Get().Clear();
    sim.ClearRequests();
    CDownloader again(dltest::Usage(), sim.Url("/files/a.bin"), output, taskFile, 4);
    ASSERT_EQ(again.downloadInit(""), EC_Success);
    again.startDownload();
    ASSERT_TRUE(again.waitForThread(60000));
    EXPECT_FALSE(again.dispatched());
    EXPECT_TRUE(dltest::LogCapture::Get().Contains(" Load tasks from file success!"));
    for (const auto& r : sim.Requests("/files/a.bin")) EXPECT_EQ(r["method"].asString(), "HEAD");
}

TEST_F(DriverTest, StopWhileSegmentsAreInFlightKeepsTheirProgress) {
    const uint64_t size = 6 * 1048576;
    sim.AddVirtualFile("/files/a.bin", size, 5);
    Json::Value stall;
    stall["path"] = "/files/a.bin";
    stall["kind"] = "stall_after";
    stall["bytes"] = 300000;  // then nothing until the client gives up
    sim.Fault(stall);
    CDownloader d(dltest::Usage(), sim.Url("/files/a.bin"), output, taskFile, 4);
    ASSERT_EQ(d.downloadInit(""), EC_Success);
    d.startDownload();
    // Four segments receive their first 300000 bytes, then stall (a
    // segment not begun counts 1 byte).
    ASSERT_TRUE(Eventually([&] { return d.downloadInfo().downloaded == 4 * 300001 + 2; }));
    d.stopDownload();
    ASSERT_TRUE(d.waitForThread(60000));  // transfers in flight are cut short
    EXPECT_TRUE(dltest::LogCapture::Get().Contains(" Stopping Download,Mission Failed"));
    d.releaseDownload();

    const auto saved = dltest::ReadSavedTasks(taskFile);
    ASSERT_EQ(saved.size(), 6u);
    int partial = 0;
    for (const auto& t : saved) {
        EXPECT_NE(t.status, TaskFinished);
        if (t.downloaded == t.start + 300000) ++partial;
    }
    EXPECT_EQ(partial, 4);
    // The bytes counted are in the file.
    const std::string bytes = dltest::ReadFile(output);
    ASSERT_EQ(bytes.size(), size);  // extended to full size, so a later run resumes it
    for (const auto& t : saved) {
        if (t.downloaded == t.start) continue;
        std::string expected(300000, '\0');
        sim::VirtualFill(5, static_cast<uint64_t>(t.start), reinterpret_cast<uint8_t*>(expected.data()), 300000);
        EXPECT_TRUE(bytes.compare(static_cast<size_t>(t.start), 300000, expected) == 0) << t.id;
    }
}

// Every "now" and every wait of the driver and its workers comes from the OS
// clock: on a fake clock that only a stepper moves, the download still ends,
// and its download time is fake time.
TEST_F(DriverTest, RunsOnAFakeClock) {
    DownloadTuning tuning;
    tuning.segmentTimeoutS = 1000000;  // the stepper moves time much faster than the bytes come
    ScopedDownloadTuning scoped(tuning);
    fakes::FakeClock clock;
    platform::ScopedService<platform::Clock> fakeTime(&platform::Services::clock, &clock);
    std::atomic<bool> done{false};
    std::thread stepper([&] {
        while (!done.load()) {
            clock.WaitForSleepers(1);
            clock.Advance(10);
        }
    });
    sim.AddVirtualFile("/files/a.bin", 3500000, 4);
    const int64_t before = clock.NowMs();
    {
        CDownloader d(dltest::Usage(), sim.Url("/files/a.bin"), output, taskFile, 4);
        EXPECT_EQ(d.downloadInit(""), EC_Success);
        d.startDownload();
        EXPECT_TRUE(d.waitForThread(-1));
        const DownloadSnapshot info = d.downloadInfo();
        EXPECT_EQ(info.downloaded, 3500001);
        EXPECT_LE(info.downloadTime, clock.NowMs() - before);
        EXPECT_EQ(info.downloadTime % 10, 0);  // the stepper moves time in steps of 10 ms
        d.releaseDownload();
    }
    done.store(true);
    clock.SleepMs(1);  // a last sleeper lets the stepper see the end
    stepper.join();
    EXPECT_EQ(dltest::Md5Hex(output), sim::VirtualMd5Hex(4, 3500000));
}

// A finished plan can start and stop within one millisecond: its last
// snapshot must still count every byte, or the caller takes a complete file
// for an incomplete one.
TEST_F(DriverTest, FinishedPlanCountsEveryByteOnAClockThatDoesNotMove) {
    sim.AddVirtualFile("/files/a.bin", 3500000, 4);
    {
        CDownloader d(dltest::Usage(), sim.Url("/files/a.bin"), output, taskFile, 4);
        ASSERT_EQ(d.downloadInit(""), EC_Success);
        d.startDownload();
        ASSERT_TRUE(d.waitForThread(-1));
        d.releaseDownload();
    }
    fakes::FakeClock clock;
    platform::ScopedService<platform::Clock> stopped(&platform::Services::clock, &clock);
    CDownloader d(dltest::Usage(), sim.Url("/files/a.bin"), output, taskFile, 4);
    ASSERT_EQ(d.downloadInit(""), EC_Success);
    d.startDownload();
    ASSERT_TRUE(d.waitForThread(-1));
    EXPECT_FALSE(d.dispatched());
    EXPECT_EQ(d.downloadInfo().downloaded, 3500001);
    d.releaseDownload();
}

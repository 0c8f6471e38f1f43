// Random fault schedules against SuperDownloadFile. The rule: success with the
// exact content, or a failure code; never a hang past the engine's limits, and
// never a task file that claims bytes not on disk. CHAOS_SEED repeats a run,
// CHAOS_RUNS (default 50) sets how many schedules.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <random>
#include <thread>

#include "TestUtil.h"
#include "download/CTask.h"
#include "download/DownLoadImpl.h"
#include "download/DownloadTuning.h"
#include "download/EnumErrorCode.h"
#include "fakes/FakeOs.h"
#include "support/SimServer.h"

extern char** environ;

namespace {

constexpr int64_t kMiB = 1048576;
// Far above what the shortened limits below allow a single download.
constexpr auto kHangLimit = std::chrono::seconds(120);

uint64_t EnvNumber(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

DownloadTuning ChaosTuning() {
    DownloadTuning t;
    t.noSpeedMs = 2000;
    t.probeRetryDelayMs = 0;
    t.segmentConnectTimeoutS = 2;
    t.segmentTimeoutS = 5;
    t.httpGetTimeoutMs = 3000;
    t.threadWaitMs = 60000;
    t.workerStopWaitMs = 10000;
    return t;
}

// One random fault on the file's path; the count keeps most schedules finite.
// Status faults hit the size probe too, so its GET fallback is exercised.
Json::Value DrawFault(std::mt19937_64& rng, const std::string& path, uint64_t size) {
    Json::Value f;
    f["path"] = path;
    f["count"] = static_cast<int>(rng() % 4);  // 0: for the whole run
    if (f["count"].asInt() == 0 && rng() % 3 != 0) f["count"] = 1;
    switch (rng() % 7) {
        case 0:
            f["kind"] = "drop_after";
            f["bytes"] = Json::UInt64(rng() % size);
            break;
        case 1:
            f["kind"] = "stall_after";
            f["bytes"] = Json::UInt64(rng() % size);
            f["ms"] = static_cast<int>(100 + rng() % 700);
            break;
        case 2: f["kind"] = "wrong_range"; break;
        case 3: f["kind"] = "ignore_range"; break;
        case 4: {
            static const int codes[] = {500, 502, 503, 404, 403, 416};
            f["kind"] = "status";
            f["status"] = codes[rng() % 6];
            static const char* methods[] = {"GET", "HEAD", ""};
            if (const char* m = methods[rng() % 3]; *m) f["method"] = m;
            break;
        }
        case 5:
            f["kind"] = "redirect";
            f["to"] = "/mirror/a.bin";
            break;
        default:
            f["kind"] = "rate";
            f["bytes_per_sec"] = static_cast<int>(2 * kMiB);
            break;
    }
    return f;
}

// Every saved segment's claimed bytes are on disk with the file's content.
void ExpectTaskFileTruthful(const std::string& output, uint64_t seed, uint64_t size) {
    const auto tasks = dltest::ReadSavedTasks(output + ".xml");
    if (tasks.empty()) return;
    std::ifstream in(output, std::ios::binary);
    std::string disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& t : tasks) {
        const int64_t claimedEnd = t.status == TaskFinished ? std::min<int64_t>(t.end + 1, size) : t.downloaded;
        if (claimedEnd <= t.start) continue;
        ASSERT_LE(static_cast<uint64_t>(claimedEnd), disk.size()) << "segment " << t.id;
        std::string expected(static_cast<size_t>(claimedEnd - t.start), '\0');
        sim::VirtualFill(seed, static_cast<uint64_t>(t.start), reinterpret_cast<uint8_t*>(expected.data()),
                         expected.size());
        ASSERT_EQ(disk.compare(static_cast<size_t>(t.start), expected.size(), expected), 0)
            << "segment " << t.id << " claims bytes " << t.start << ".." << claimedEnd << " not on disk";
    }
}

uint64_t ClaimedBytes(const std::string& output) {
    uint64_t sum = 0;
    for (const auto& t : dltest::ReadSavedTasks(output + ".xml")) {
        sum += static_cast<uint64_t>(
            std::max<int64_t>(0, (t.status == TaskFinished ? t.end + 1 : t.downloaded) - t.start));
    }
    return sum;
}

// Starts a download in a child process and kills it once its saved plan
// claims at least `claimed` bytes (any saved plan when 0).
void KillChildMidway(const std::string& url, const std::string& output, uint64_t claimed) {
    std::vector<std::string> args = {OI_DOWNLOAD_CHILD, url, output};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) return;  // finished before the kill
        if (!dltest::ReadSavedTasks(output + ".xml").empty() && ClaimedBytes(output) >= claimed) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

class ChaosTest : public testing::Test {
protected:
    fakes::FakeOs os;
    ScopedDownloadTuning tuning{ChaosTuning()};
    sim::SimServer sim;
};

TEST_F(ChaosTest, RandomFaultSchedules) {
    const uint64_t seed = EnvNumber("CHAOS_SEED", static_cast<uint64_t>(std::random_device{}()));
    const uint64_t runs = EnvNumber("CHAOS_RUNS", 50);
    std::mt19937_64 rng(seed);
    int successes = 0;
    for (uint64_t run = 0; run < runs; ++run) {
        SCOPED_TRACE("CHAOS_SEED=" + std::to_string(seed) + " run " + std::to_string(run));
        const uint64_t size = kMiB + kMiB / 4 + rng() % (4 * kMiB);
        const uint64_t fileSeed = rng();
        sim.Reset();
        sim.AddVirtualFile("/files/a.bin", size, fileSeed);
        sim.AddVirtualFile("/mirror/a.bin", size, fileSeed);
        const std::string url = sim.Url("/files/a.bin");
        const std::string output = os.folders.temp + "/chaos" + std::to_string(run) + ".exe";
        // One run in four is killed once or twice, each time at a random share of the file.
        const int kills = rng() % 4 == 0 ? 1 + static_cast<int>(rng() % 2) : 0;
        for (int k = 0; k < kills; ++k) {
            Json::Value rate;
            rate["path"] = "/files/a.bin";
            rate["kind"] = "rate";
            rate["bytes_per_sec"] = static_cast<int>(kMiB);
            sim.Fault(rate);
            if (rng() % 2) sim.Fault(DrawFault(rng, "/files/a.bin", size));
            KillChildMidway(url, output, rng() % size);
            sim.Reset();
            sim.AddVirtualFile("/files/a.bin", size, fileSeed);
            sim.AddVirtualFile("/mirror/a.bin", size, fileSeed);
            ExpectTaskFileTruthful(output, fileSeed, size);
        }
        const int faults = static_cast<int>(rng() % 6);
        for (int i = 0; i < faults; ++i) sim.Fault(DrawFault(rng, "/files/a.bin", size));

        auto result = std::async(std::launch::async, [&] {
            std::string report;
            CDownLoadImpl impl(dltest::Usage());
            return impl.SuperDownloadFile(url, output, report, true, true);
        });
        if (result.wait_for(kHangLimit) != std::future_status::ready) {
            ADD_FAILURE() << "download hangs";
            std::abort();  // the thread cannot be stopped; the seed is printed above
        }
        const int rc = result.get();
        if (rc == EC_Success) {
            ++successes;
            EXPECT_EQ(dltest::Md5Hex(output), sim::VirtualMd5Hex(fileSeed, size));
        } else {
            EXPECT_TRUE(rc == EC_GetSizeFailed || rc == EC_NoSpeed || rc == EC_CdnFailed || rc == EC_Incomplete ||
                        rc == EC_TooManyRedirects || rc == EC_FileTooSmall || rc == EC_RangesRefused ||
                        rc == EC_TrafficLimit)  // many faults in a row use up the download's allowance
                << "code " << rc;
            ExpectTaskFileTruthful(output, fileSeed, size);
        }
        if (HasFailure()) {
            std::fprintf(stderr, "chaos: failed with CHAOS_SEED=%llu at run %llu\n",
                         static_cast<unsigned long long>(seed), static_cast<unsigned long long>(run));
            return;
        }
    }
    std::fprintf(stderr, "chaos: %llu schedules, %d successes, seed %llu\n", static_cast<unsigned long long>(runs),
                 successes, static_cast<unsigned long long>(seed));
}

}  // namespace

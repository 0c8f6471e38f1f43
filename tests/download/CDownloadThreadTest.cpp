#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "TestUtil.h"
#include "download/CDownloadThread.h"
#include "fakes/FakeOs.h"
#include "support/Eventually.h"
#include "support/SimServer.h"

namespace {

constexpr int64_t kMiB = 1048576;
constexpr uint64_t kSize = 4 * kMiB + 1000;  // 4 segments, the last one 1000 bytes longer
constexpr uint64_t kSeed = 11;

// A worker with a run of all four segments of the simulator's file.
class RunTest : public testing::Test {
protected:
    void SetUp() override {
        sim.AddVirtualFile("/files/a.bin", kSize, kSeed);
        output = os.folders.temp + "/a.bin";
        dltest::WriteVirtualContent(output, kSeed, kSize, 0, 0);  // all zero, full size
        fd = open(output.c_str(), O_RDWR);
        source.address = sim.Url("/files/a.bin");
        source.contentLength = kSize;
        for (int k = 1; k <= 4; ++k) {
            auto t = std::make_unique<CDownloadTask>();
            t->id = k;
            t->setRange((k - 1) * kMiB, k < 4 ? k * kMiB - 1 : static_cast<int64_t>(kSize), kSize);
            t->setNextByte(t->startPos);
            t->status = TaskRunning;
            tasks.push_back(std::move(t));
        }
        worker = std::make_unique<CDownloadThread>(fd, source, &abort);
    }
    void TearDown() override {
        worker.reset();
        close(fd);
    }
    std::vector<CDownloadTask*> Run() const {
        std::vector<CDownloadTask*> run;
        for (const auto& t : tasks) run.push_back(t.get());
        return run;
    }
    // Range headers of the GETs the simulator saw.
    std::vector<std::string> Ranges() {
        std::vector<std::string> out;
        for (const auto& r : sim.Requests("/files/a.bin")) out.push_back(r["headers"]["Range"].asString());
        return out;
    }
    int64_t FirstMismatch(int64_t from, int64_t to) const {
        const std::string bytes = dltest::ReadFile(output);
        std::string expected(static_cast<size_t>(to - from), '\0');
        sim::VirtualFill(kSeed, from, reinterpret_cast<uint8_t*>(expected.data()), expected.size());
        for (int64_t i = from; i < to; ++i)
            if (bytes[static_cast<size_t>(i)] != expected[static_cast<size_t>(i - from)]) return i;
        return -1;
    }

    fakes::FakeOs os;
    sim::SimServer sim;
    std::string output;
    int fd = -1;
    std::atomic<bool> abort{false};
    CDownloadSource source;
    std::vector<std::unique_ptr<CDownloadTask>> tasks;
    std::unique_ptr<CDownloadThread> worker;
};

}  // namespace

// One request for the run; the log still names every segment's range.
TEST_F(RunTest, OneRequestFinishesEverySegment) {
    worker->setRun(Run());
    worker->doTask(tasks[0].get());
    worker->run();
    EXPECT_EQ(Ranges(), (std::vector<std::string>{"bytes=0-4195304"}));
    for (const auto& t : tasks) {
        SCOPED_TRACE(t->id.load());
        EXPECT_EQ(t->status.load(), TaskFinished);
        EXPECT_TRUE(t->isComplete());
        EXPECT_EQ(t->requestTimes.load(), 0);
    }
    EXPECT_EQ(FirstMismatch(0, kSize), -1);
    EXPECT_TRUE(dltest::LogCapture::Get().Contains(" Request Range: (2, 1048575) 1048576-2097151"));
    EXPECT_TRUE(dltest::LogCapture::Get().Contains(" Request Range: (4, 1049576) 3145728-4195304"));
}

// A broken answer fails only the segment it broke in; the segments after it
// go back untouched and uncounted, the ones before it are done.
TEST_F(RunTest, BreakInTheMiddleFailsOnlyTheSegmentBeingWritten) {
    Json::Value drop = sim::FaultJson("/files/a.bin", "drop_after", 1);
    drop["bytes"] = Json::UInt64(kMiB + kMiB / 2);
    sim.Fault(drop);
    worker->setRun(Run());
    worker->doTask(tasks[0].get());
    worker->run();
    EXPECT_EQ(tasks[0]->status.load(), TaskFinished);
    EXPECT_EQ(tasks[1]->status.load(), TaskFailed);
    EXPECT_EQ(tasks[1]->requestTimes.load(), 1);
    EXPECT_EQ(tasks[1]->nextByte(), kMiB + kMiB / 2);
    for (int k : {2, 3}) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(tasks[k]->status.load(), TaskWaiting);
        EXPECT_EQ(tasks[k]->requestTimes.load(), 0);
        EXPECT_EQ(tasks[k]->nextByte(), tasks[k]->startPos);
    }
    EXPECT_EQ(FirstMismatch(0, kMiB + kMiB / 2), -1);
}

// An idle worker takes the tail: the run keeps the segment being written and
// half of the rest, and never writes a byte of what it gave back.
TEST_F(RunTest, GivesBackItsTailAfterTheCurrentSegment) {
    // The answer pauses inside the first segment long enough to cut the run there.
    Json::Value stall = sim::FaultJson("/files/a.bin", "stall_after");
    stall["bytes"] = 1000;
    stall["ms"] = 3000;
    sim.Fault(stall);
    ASSERT_EQ(worker->init(), 1);
    worker->setRun(Run());
    worker->doTask(tasks[0].get());
    ASSERT_TRUE(support::Eventually([&] { return tasks[0]->nextByte() == 1000; }));
    const std::vector<CDownloadTask*> tail = worker->giveBackTail();
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0], tasks[2].get());
    EXPECT_EQ(tail[1], tasks[3].get());
    ASSERT_TRUE(support::Eventually([&] { return worker->status() == CThread::ThreadIdle; }));
    EXPECT_EQ(tasks[0]->status.load(), TaskFinished);
    EXPECT_EQ(tasks[1]->status.load(), TaskFinished);
    for (int k : {2, 3}) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(tasks[k]->status.load(), TaskWaiting);
        EXPECT_EQ(tasks[k]->nextByte(), tasks[k]->startPos);
        EXPECT_EQ(tasks[k]->requestTimes.load(), 0);
    }
    EXPECT_EQ(FirstMismatch(0, 2 * kMiB), -1);
    EXPECT_EQ(dltest::ReadFile(output).substr(2 * kMiB, 16), std::string(16, '\0'));
}

// Bytes that cannot reach the file are never counted: the write error ends
// the answer and fails the segment it was for, and nothing of it is claimed.
TEST_F(RunTest, WriteErrorFailsTheSegmentAndClaimsNothing) {
    const int readOnly = open(output.c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    worker = std::make_unique<CDownloadThread>(readOnly, source, &abort);
    worker->setRun(Run());
    worker->doTask(tasks[0].get());
    worker->run();
    EXPECT_EQ(tasks[0]->status.load(), TaskFailed);
    EXPECT_EQ(tasks[0]->requestTimes.load(), 1);
    EXPECT_EQ(tasks[0]->nextByte(), 0);
    for (int k : {1, 2, 3}) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(tasks[k]->status.load(), TaskWaiting);
        EXPECT_EQ(tasks[k]->requestTimes.load(), 0);
    }
    EXPECT_TRUE(dltest::LogCapture::Get().Contains(" Write Error. Task id：1"));
    worker.reset();
    close(readOnly);
}

// A run counts as the worker's as soon as it is given, before its thread
// starts on it, so the next worker's share is not measured as if it were
// free; a tail given back before the start is not asked for.
TEST_F(RunTest, GivenRunCountsBeforeItStarts) {
    worker->setRun(Run());
    EXPECT_EQ(worker->segmentsLeft(), 3u);
    const std::vector<CDownloadTask*> tail = worker->giveBackTail();
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0], tasks[2].get());
    worker->doTask(tasks[0].get());
    worker->run();
    EXPECT_EQ(Ranges(), (std::vector<std::string>{"bytes=0-2097151"}));
    for (int k : {0, 1}) EXPECT_EQ(tasks[k]->status.load(), TaskFinished) << k;
    for (int k : {2, 3}) {
        EXPECT_EQ(tasks[k]->status.load(), TaskWaiting) << k;
        EXPECT_EQ(tasks[k]->nextByte(), tasks[k]->startPos) << k;
    }
    EXPECT_EQ(worker->segmentsLeft(), 0u);
}

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "download/SegmentTransfer.h"
#include "download/TransferLoop.h"
#include "support/SimServer.h"

namespace {

constexpr uint64_t kSize = 3 * 1048576 + 77;

// Keeps what a transfer delivers and on which threads it arrived; asks to
// stop once stop is set.
struct Keeper : ISegmentSink {
    void onRequest(int64_t) override {}
    bool onHeaderLine(std::string_view) override { return true; }
    size_t onBody(const char* data, size_t size) override {
        body.append(data, size);
        if (arrived && body.size() >= arrivedAt) std::exchange(arrived, nullptr)->set_value();
        std::lock_guard<std::mutex> lock(*threadsMutex);
        threads->insert(std::this_thread::get_id());
        return size;
    }
    bool onProgress() override { return stop && stop->load(); }

    std::string body;
    std::set<std::thread::id>* threads = nullptr;
    std::mutex* threadsMutex = nullptr;
    const std::atomic<bool>* stop = nullptr;
    std::promise<void>* arrived = nullptr;  // set once arrivedAt bytes are here
    size_t arrivedAt = 0;
};

std::string Expected(uint64_t seed, int64_t from, int64_t to) {
    std::string bytes(static_cast<size_t>(to - from + 1), '\0');
    sim::VirtualFill(seed, static_cast<uint64_t>(from), reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    return bytes;
}

}  // namespace

// Transfers of several workers share the loop's one thread, side by side: a
// transfer whose server has stopped sending holds up none of the others,
// and when its sink asks to stop, only it ends.
TEST(TransferLoopTest, TransfersRunSideBySideOnOneThread) {
    sim::SimServer sim;
    sim.AddVirtualFile("/files/stalled.bin", kSize, 3);
    sim.AddVirtualFile("/files/a.bin", kSize, 4);
    sim.AddVirtualFile("/files/b.bin", kSize, 5);
    Json::Value stall = sim::FaultJson("/files/stalled.bin", "stall_after", 1);
    stall["bytes"] = 4096;  // then silent until the client goes
    sim.Fault(stall);

    std::set<std::thread::id> threads;
    std::mutex threadsMutex;
    std::atomic<bool> othersDone{false};
    Keeper stalled, a, b;
    for (Keeper* k : {&stalled, &a, &b}) {
        k->threads = &threads;
        k->threadsMutex = &threadsMutex;
    }
    stalled.stop = &othersDone;
    std::promise<void> stallReached;
    stalled.arrived = &stallReached;
    stalled.arrivedAt = 4096;

    TransferLoop loop;
    ASSERT_TRUE(loop.ok());
    SegmentTransfer tStalled(&loop), tA(&loop), tB(&loop);
    int rcStalled = -1, rcA = -1, rcB = -1;
    std::thread first([&] { rcStalled = tStalled.fetch(sim.Url("/files/stalled.bin"), 0, kSize - 1, "", stalled); });
    // The server is silent now; the others start after.
    if (stallReached.get_future().wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        ADD_FAILURE() << "the stalled answer never reached byte " << stalled.arrivedAt;
        std::abort();  // the transfer's thread cannot be stopped
    }
    std::thread second([&] { rcA = tA.fetch(sim.Url("/files/a.bin"), 1048576, kSize - 1, "", a); });
    rcB = tB.fetch(sim.Url("/files/b.bin"), 0, 2097151, "", b);
    second.join();
    othersDone = true;
    first.join();

    EXPECT_EQ(rcA, CURLE_OK);
    EXPECT_EQ(rcB, CURLE_OK);
    EXPECT_TRUE(a.body == Expected(4, 1048576, kSize - 1));
    EXPECT_TRUE(b.body == Expected(5, 0, 2097151));
    EXPECT_EQ(rcStalled, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_TRUE(stalled.body == Expected(3, 0, 4095));
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

// A handle is used again after its transfer ended, as a worker does for its
// next run.
TEST(TransferLoopTest, HandleServesOneTransferAfterAnother) {
    sim::SimServer sim;
    sim.AddVirtualFile("/files/a.bin", kSize, 4);
    TransferLoop loop;
    SegmentTransfer transfer(&loop);
    for (int64_t from : {0, 1048576, 3 * 1048576}) {
        SCOPED_TRACE(from);
        std::set<std::thread::id> threads;
        std::mutex threadsMutex;
        Keeper k;
        k.threads = &threads;
        k.threadsMutex = &threadsMutex;
        EXPECT_EQ(transfer.fetch(sim.Url("/files/a.bin"), from, kSize - 1, "", k), CURLE_OK);
        EXPECT_TRUE(k.body == Expected(4, from, kSize - 1));
    }
}

#include "download/SizeProbe.h"

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "fakes/FakeOs.h"
#include "support/SimServer.h"

// What the probe hands back besides the size: where the answer came from and
// whether it read one, on each way it ends.
TEST(SizeProbeTest, ResultOfEachEnding) {
    fakes::FakeOs os;
    sim::SimServer sim;
    for (const char* path : {"/files/a.bin", "/files/loop.bin"}) {
        Json::Value f;
        f["path"] = path;
        f["size"] = Json::UInt64(3000);
        f["seed"] = Json::UInt64(1);
        f["etag"] = "\"probe-etag\"";
        sim.Control("file", f);
    }
    Json::Value hop = sim::FaultJson("/files/old.bin", "redirect");
    hop["to"] = "/files/a.bin";
    sim.Fault(hop);
    sim.Fault(sim::FaultJson("/files/loop.bin", "redirect_loop"));
    struct Row {
        const char* name;
        std::string url;
        int64_t size;
        int curlCode;
        std::string finalUrl;  // a prefix of the result's url
        bool answered;
        std::string etag;
    } rows[] = {
        {"plain", sim.Url("/files/a.bin"), 3000, 0, sim.Url("/files/a.bin"), true, "\"probe-etag\""},
        {"redirected", sim.Url("/files/old.bin"), 3000, 0, sim.Url("/files/a.bin"), true, "\"probe-etag\""},
        {"missing", sim.Url("/files/missing.bin"), 0, 0, sim.Url("/files/missing.bin"), true, ""},
        {"redirect loop", sim.Url("/files/loop.bin"), 0, 47, sim.Url("/files/loop.bin"), false, ""},
        {"no server", "http://127.0.0.1:1/files/a.bin", 0, 7, "http://127.0.0.1:1/files/a.bin", true, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        dltest::Usage().Clear();
        const ProbeResult p = SizeProbe(dltest::Usage(), r.url);
        EXPECT_EQ(p.size, r.size);
        EXPECT_EQ(p.curlCode, r.curlCode);
        EXPECT_EQ(p.url.substr(0, r.finalUrl.size()), r.finalUrl);
        EXPECT_EQ(p.answered, r.answered);
        EXPECT_EQ(p.etag, r.etag);
        EXPECT_TRUE(p.cdnResult.empty());
        EXPECT_TRUE(dltest::Events("Download", "3.CDNStatus").empty());
    }
}

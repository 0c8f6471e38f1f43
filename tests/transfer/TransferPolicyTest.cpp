#include "transfer/TransferPolicy.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/TestSettings.h"
#include "download/CLibcurlTool.h"
#include "download/SegmentTransfer.h"
#include "download/TransferLoop.h"
#include "fakes/FakeOs.h"
#include "support/LogCapture.h"
#include "support/SimServer.h"
#include "text/Text.h"
#include "weblog/CurlHttpClient.h"
#include "weblog/InternetGet.h"

namespace {

// Takes every byte; the tests look only at results and at what the simulator saw.
class DiscardSink final : public ISegmentSink {
public:
    // The segment rows expect CURLE_OK with this sink, so these return values have to stay ones
    // that let a transfer run to its end.
    void onRequest(int64_t) override {}
    bool onHeaderLine(std::string_view) override { return true; }
    size_t onBody(const char*, size_t size) override { return size; }
    bool onProgress() override { return false; }
};

class TransferPolicyTest : public testing::Test {
protected:
    void SetUp() override {
        transfer::GlobalInit();
        sim.AddVirtualFile("/files/a.bin", 4096, 5);
    }
    // Writing and reloading go together so that a test can switch the CA file between two
    // requests. An empty argument writes "CaFile=", which the first policy row treats as no CA
    // file set.
    void UseCaFile(const std::string& caFile) {
        os.WriteTestSettings("[Endpoints]\nCaFile=" + caFile + "\n");
        FuntionImpl::ReloadTestSettings();
    }
    // Takes the reason from curl_easy_strerror, so the expected line follows the wording of the
    // linked libcurl. The number after it is 77, the value of CURLE_SSL_CACERT_BADFILE.
    static std::string Refusal(const std::string& caFile) {
        return " Transfer policy not applied, request not sent: CA file " + caFile +
               " has no certificate that loads (" + curl_easy_strerror(CURLE_SSL_CACERT_BADFILE) + ", " +
               std::to_string(CURLE_SSL_CACERT_BADFILE) + ")";
    }

    // Must be declared before pki, whose initializer uses os.root.
    fakes::FakeOs os;
    sim::SimServer sim;
    const sim::TestPki pki = sim::TestPki::Create(os.root + "/pki");
};

TEST_F(TransferPolicyTest, ACaFileWithoutALoadableCertificateFailsThePolicy) {
    const std::string text = os.root + "/notes.pem";
    std::ofstream(text) << "not a certificate\n";
    struct Row {
        const char* what;
        std::string caFile;
        CURLcode result;
    };
    const Row rows[] = {
        {"no CA file set", "", CURLE_OK},
        {"a CA certificate", pki.caFile, CURLE_OK},
        {"no such file", os.root + "/missing.pem", CURLE_SSL_CACERT_BADFILE},
        {"a folder", os.root, CURLE_SSL_CACERT_BADFILE},
        {"text without a certificate", text, CURLE_SSL_CACERT_BADFILE},
        {"a private key alone", pki.serverKey, CURLE_SSL_CACERT_BADFILE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        UseCaFile(row.caFile);
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
        support::LogCapture log;
        EXPECT_EQ(transfer::ApplyTransferPolicy(handle.get(), sim.Url("/files/a.bin")), row.result);
        EXPECT_EQ(log.CountLines(Refusal(row.caFile)), row.result == CURLE_OK ? 0u : 1u)
            << (log.Lines().empty() ? "" : log.Lines()[0]);
        transfer::RequestOptions options;
        EXPECT_EQ(transfer::PrepareRequest(handle.get(), sim.Url("/files/a.bin"), options), row.result);
    }
}

TEST_F(TransferPolicyTest, NoLibcurlUserSendsARequestTheHandleHasNoPolicyFor) {
    const std::string url = sim.Url("/files/a.bin");
    struct Row {
        const char* what;
        // The clients report success in different ways, a CURLcode or a plain 0, and the lambdas
        // reduce that to one bool.
        std::function<bool()> send;  // true: the call reports success
    };
    // Declared outside the rows because a lambda captures it by reference. The same loop serves
    // both the request that goes out and the one that is refused.
    TransferLoop loop;
    const Row rows[] = {
        {"reporting POST",
         [&] { return weblog::CurlHttpClient().Post(url, "Content-Type: application/json", "{}") == CURLE_OK; }},
        {"reporting GET",
         [&] {
             std::string out;
             return weblog::InternetGet(url, out) == 0;
         }},
        {"GET",
         [&] {
             std::string out;
             return CLibcurlTool().httpGet(url, out, false) == CURLE_OK;
         }},
        {"HEAD probe",
         [&] {
             std::string header;
             long status = 0;
             return CLibcurlTool().GetHeader(url, header, status) == CURLE_OK;
         }},
        {"first-byte probe",
         [&] {
             std::string header;
             long status = 0;
             return CLibcurlTool().GetFirstByteHeader(url, header, status) == CURLE_OK;
         }},
        {"POST",
         [&] {
             std::string out;
             return CLibcurlTool().HttpPost(url, "{}", out, nullptr) == CURLE_OK;
         }},
        {"segment",
         [&] {
             DiscardSink sink;
             return SegmentTransfer().fetch(url, 0, 1023, "", sink) == CURLE_OK;
         }},
        {"segment on the transfer loop",
         [&] {
             DiscardSink sink;
             return SegmentTransfer(&loop).fetch(url, 0, 1023, "", sink) == CURLE_OK;
         }},
    };
    const std::string missing = os.root + "/missing.pem";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // With a CA file that loads the request goes out...
        UseCaFile(pki.caFile);
        // The simulator keeps adding to its list, so it is emptied before each send to make the
        // counts below belong to one call.
        sim.ClearRequests();
        // This pass shows that the call works as written, so the failure further down can only
        // come from the changed CA file.
        EXPECT_TRUE(row.send());
        EXPECT_EQ(sim.Requests("/files/a.bin").size(), 1u);
        // ...and with one that does not, nothing is sent and the log says why.
        UseCaFile(missing);
        sim.ClearRequests();
        support::LogCapture log;
        EXPECT_FALSE(row.send());
        EXPECT_EQ(sim.Requests("/files/a.bin").size(), 0u);
        // Exactly one line: a client that tried again after the refusal would log it twice.
        EXPECT_EQ(log.CountLines(Refusal(missing)), 1u) << (log.Lines().empty() ? "" : log.Lines()[0]);
    }
}

// Every libcurl user of ours, as one call each: true when the call reports success.
struct Caller {
    const char* what;
    bool followsRedirects;
    bool keepsAnswer;  // the body is kept in memory
    std::function<bool(const std::string& url)> send;
};

std::vector<Caller> EveryCaller(TransferLoop& loop) {
    return {
        {"reporting POST", true, true,
         [](const std::string& url) {
             return weblog::CurlHttpClient().Post(url, "Content-Type: application/json", "{}") == CURLE_OK;
         }},
        {"reporting GET", true, true,
         [](const std::string& url) {
             std::string out;
             return weblog::InternetGet(url, out) == 0;
         }},
        {"GET", true, true,
         [](const std::string& url) {
             std::string out;
             return CLibcurlTool().httpGet(url, out, false) == CURLE_OK;
         }},
        {"HEAD probe", true, false,
         [](const std::string& url) {
             std::string header;
             long status = 0;
             return CLibcurlTool().GetHeader(url, header, status) == CURLE_OK;
         }},
        {"first-byte probe", true, false,
         [](const std::string& url) {
             std::string header;
             long status = 0;
             return CLibcurlTool().GetFirstByteHeader(url, header, status) == CURLE_OK;
         }},
        {"POST", false, true,
         [](const std::string& url) {
             std::string out;
             return CLibcurlTool().HttpPost(url, "{}", out, nullptr) == CURLE_OK;
         }},
        {"segment", true, false,
         [](const std::string& url) {
             DiscardSink sink;
             return SegmentTransfer().fetch(url, 0, 1023, "", sink) == CURLE_OK;
         }},
        {"segment on the transfer loop", true, false,
         [&loop](const std::string& url) {
             DiscardSink sink;
             return SegmentTransfer(&loop).fetch(url, 0, 1023, "", sink) == CURLE_OK;
         }},
    };
}

// A request that starts on https never goes on in plain text, whoever makes
// it; https to https and plain to plain still follow.
TEST_F(TransferPolicyTest, NoCallerFollowsARedirectFromHttpsToPlainHttp) {
    sim::SimServerOptions tls;
    tls.tls = true;
    sim::SimServer secure(tls);
    UseCaFile(secure.CaFile());
    TransferLoop loop;
    struct Hop {
        const char* what;
        sim::SimServer* from;
        std::string to;  // absolute
        sim::SimServer* target;
        bool allowed;
    };
    const Hop hops[] = {
        {"https to http", &secure, sim.Url("/files/a.bin"), &sim, false},
        {"https to https", &secure, secure.Url("/files/a.bin"), &secure, true},
        {"http to http", &sim, sim.Url("/files/a.bin"), &sim, true},
    };
    for (const Caller& caller : EveryCaller(loop)) {
        for (const Hop& hop : hops) {
            SCOPED_TRACE(std::string(caller.what) + ", " + hop.what);
            for (sim::SimServer* s : {&sim, &secure}) {
                s->Reset();
                s->AddVirtualFile("/files/a.bin", 4096, 5);
            }
            Json::Value fault = sim::FaultJson("/start", "redirect");
            fault["to"] = hop.to;
            hop.from->Fault(fault);
            const bool ok = caller.send(hop.from->Url("/start"));
            const size_t reached = hop.target->Requests("/files/a.bin").size();
            EXPECT_EQ(hop.from->Requests("/start").size(), 1u);
            if (!caller.followsRedirects) {
                EXPECT_EQ(reached, 0u);
            } else if (hop.allowed) {
                EXPECT_TRUE(ok);
                EXPECT_EQ(reached, 1u);
            } else {
                EXPECT_FALSE(ok);
                EXPECT_EQ(reached, 0u) << "the plain-text server was asked";
            }
        }
    }
}

// What a caller keeps in memory is capped at 1 MiB, whatever the server
// sends, and nobody asks for or undoes a content encoding: a compressed bomb
// arrives as the few bytes it is.
TEST_F(TransferPolicyTest, AnswersAreCappedAndNeverDecoded) {
    TransferLoop loop;
    const std::string huge(transfer::kMaxAnswerBytes + 1, 'x');
    const std::string small(transfer::kMaxAnswerBytes, 'y');
    struct Served {
        const char* what;
        std::string body;
        bool gzipLabel;
        bool fits;
    };
    const Served served[] = {
        {"one byte over the cap", huge, false, false},
        {"exactly the cap", small, false, true},
        {"labelled gzip, not gzip at all", "plain text, not compressed", true, true},
    };
    for (const Caller& caller : EveryCaller(loop)) {
        if (!caller.keepsAnswer) continue;
        for (const Served& s : served) {
            SCOPED_TRACE(std::string(caller.what) + ", " + s.what);
            sim.Reset();
            Json::Value answer;
            answer["path"] = "/answer";
            answer["status"] = 200;
            answer["body"] = s.body;
            if (s.gzipLabel) answer["headers"]["Content-Encoding"] = "gzip";
            sim.Answer(answer);
            EXPECT_EQ(caller.send(sim.Url("/answer")), s.fits);
            const Json::Value requests = sim.Requests("/answer");
            ASSERT_EQ(requests.size(), 1u);
            for (const auto& name : requests[0]["headers"].getMemberNames())
                EXPECT_NE(text::Lower(name), "accept-encoding") << requests[0]["headers"][name].asString();
        }
    }
}

// An endless answer ends at the cap too: the reporting library's GET of the
// service-address file stops instead of filling the memory.
TEST_F(TransferPolicyTest, AnEndlessAnswerEndsAtTheCap) {
    sim.AddVirtualFile("/files/endless.bin", uint64_t{4} << 30, 9);
    std::string out;
    EXPECT_EQ(weblog::InternetGet(sim.Url("/files/endless.bin"), out), -1);
    EXPECT_TRUE(out.empty());
    std::string body;
    EXPECT_EQ(CLibcurlTool().httpGet(sim.Url("/files/endless.bin"), body, false), CURLE_WRITE_ERROR);
    EXPECT_TRUE(body.empty());
}

}  // namespace

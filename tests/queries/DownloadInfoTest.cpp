#include "queries/DownloadInfo.h"

#include <gtest/gtest.h>

#include <thread>

#include "config/TestSettings.h"
#include "queries/QueryHttp.h"
#include "queries/QueryTestSupport.h"
#include "support/SimServer.h"
#include "transfer/TransferPolicy.h"

#include "report/Events.h"

namespace codes = report::events::flow_errors;

using queries::CutDownloaderElement;
using queries::ParseDownloadInfo;

namespace {

TEST(DownloadInfoTest, OnlyTheFirstDownloaderElementIsCut) {
    struct Row {
        const char* what;
        std::string body;
        std::string element;
    } rows[] = {
        {"text around it", "junk<Response><Downloader><Md5>a</Md5></Downloader></Response>tail",
         "<Downloader><Md5>a</Md5></Downloader>"},
        {"a second element after it", "<Downloader><Md5>a</Md5></Downloader><Downloader><Md5>b</Md5></Downloader>",
         "<Downloader><Md5>a</Md5></Downloader>"},
        {"empty element", "<Downloader></Downloader>", "<Downloader></Downloader>"},
        {"no closing tag", "<Downloader><Md5>a</Md5>", ""},
        {"closing tag only before the opening one", "</Downloader><Downloader>", ""},
        {"no element", "<html>busy</html>", ""},
        {"empty body", "", ""},
        {"attributes are another tag", "<Downloader id=\"1\"></Downloader>", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(CutDownloaderElement(r.body), r.element);
    }
}

TEST(DownloadInfoTest, ParsingFollowsTheElementTable) {
    fakes::FakeOs os;
    CConfigure c;
    c.Update([](ConfigureFields& f) {
        f.softwareId = 5;
        f.softwareVersion = "0.9";
        f.md5 = "old";
    });
    c.SetRawAnswer(
        "<Downloader>\n"
        "<Software_id>77</Software_id>\n"
        "<Site_id>not a number</Site_id>\n"        // leaves the field unchanged
        "<Downloader_id> 12abc</Downloader_id>\n"  // leading digits count
        "<Md5>first</Md5><Md5>second</Md5>\n"      // the last one wins
        "<Process_name>app\r\n.exe</Process_name>\n"
        "<Download_url>https://dl.example.com/p.exe</Download_url>\n"
        "<Extra_download_url>https://www.example.com/\r\np.exe</Extra_download_url>\n"
        "<Filesize>5368709120</Filesize>\n"
        "<Language_id>4</Language_id>\n"  // not an element of the answer
        "<Unknown>x</Unknown>\n"
        "<Software_name>Photo &amp; Co \xE5\x86\x99</Software_name>\n"
        "<Downloader_type>2</Downloader_type>\n"
        "<Install_url>  spaced  </Install_url>\n"
        "</Downloader>");
    c.Update([](ConfigureFields& f) {
        f.siteId = 3;
        f.languageId = 1033;
    });
    EXPECT_EQ(ParseDownloadInfo(c)->state, CConfigure::kDownloadInfoPresent);
    EXPECT_EQ(c.GetState(), CConfigure::kDownloadInfoPresent);
    EXPECT_EQ(c.GetLoadSource(), CConfigure::kLoadedFromXml);
    EXPECT_EQ(c.GetSoftwareId(), 77);
    EXPECT_EQ(c.Current()->siteId, 3);
    EXPECT_EQ(c.GetDownloaderId(), 12);
    EXPECT_EQ(c.Current()->languageId, 1033);
    EXPECT_EQ(c.Current()->md5, "second");
    EXPECT_EQ(c.GetProcessName(), "app.exe");
    EXPECT_EQ(c.GetExtraDownloadUrl(), "https://www.example.com/p.exe");
    EXPECT_EQ(c.GetFileContentLength(), 5368709120LL);
    EXPECT_EQ(c.GetSoftwareName(), "Photo & Co \xE5\x86\x99");
    EXPECT_EQ(c.GetSoftwareVersion(), "0.9");
    EXPECT_EQ(c.Current()->downloaderType, 2);
    EXPECT_EQ(c.Current()->installUrl, "  spaced  ") << "whitespace is preserved";
    // The "//dl." address never becomes a direct candidate.
    EXPECT_EQ(c.GetDirectUrls(), std::vector<std::string>{"https://www.example.com/p.exe"});
}

TEST(DownloadInfoTest, UnusableAnswersLeaveStateOne) {
    fakes::FakeOs os;
    struct Row {
        const char* what;
        std::string raw;
    } rows[] = {
        {"none", ""},
        {"malformed", "<Downloader><Md5>a</Downloader>"},
        {"no root element", "<!-- nothing -->"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        CConfigure c;
        c.SetState(CConfigure::kDownloadInfoPresent);
        c.SetRawAnswer(r.raw);
        EXPECT_EQ(ParseDownloadInfo(c)->state, CConfigure::kNoDownloadInfo);
        EXPECT_EQ(c.GetState(), CConfigure::kNoDownloadInfo);
        EXPECT_TRUE(c.GetDirectUrls().empty());
    }
}

TEST(DownloadInfoTest, ReadersSeeOneAnswerWhole) {
    // Two answers parsed in turn on one thread while another reads: every
    // snapshot pairs an address with its own digest and size.
    fakes::FakeOs os;
    const std::string answers[] = {
        "<Downloader><Download_url>https://a.example/A.exe</Download_url><Md5>aaaa</Md5>"
        "<Filesize>1</Filesize></Downloader>",
        "<Downloader><Download_url>https://b.example/B.exe</Download_url><Md5>bbbb</Md5>"
        "<Filesize>2</Filesize></Downloader>"};
    CConfigure c;
    constexpr int kRounds = 500;
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i) {
            c.SetRawAnswer(answers[i % 2]);
            ParseDownloadInfo(c);
        }
    });
    int mixed = 0;
    for (int i = 0; i < kRounds; ++i) {
        const CConfigure::Snapshot f = c.Current();
        if (f->md5.empty()) continue;
        const bool a = f->downloadUrl == "https://a.example/A.exe" && f->md5 == "aaaa" && f->fileContentLength == 1;
        const bool b = f->downloadUrl == "https://b.example/B.exe" && f->md5 == "bbbb" && f->fileContentLength == 2;
        if (!a && !b) ++mixed;
    }
    writer.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(c.GetState(), CConfigure::kDownloadInfoPresent);
}

TEST(DownloadInfoTest, NamesThatBecomePathComponentsMustBePlainFileNames) {
    // Each name is a folder, a log file, the package file or the program that
    // starts: an answer whose name is anything but a plain file name is
    // unusable, and none of its fields stays behind.
    fakes::FakeOs os;
    std::string longest;
    for (int i = 0; i < 127; ++i) longest += "\xC3\xA9";  // 254 bytes
    struct Row {
        const char* what;
        std::string element;
        bool usable;
    } rows[] = {
        {"a name with blanks", "<Software_name>Arbelo Picture Reader</Software_name>", true},
        {"a dotted version", "<Software_version>3.2.1</Software_version>", true},
        {"255 bytes", "<Process_name>" + longest + "a</Process_name>", true},
        {"an empty version", "<Software_version></Software_version>", true},
        {"a parent step", "<Process_name>../../../../tmp/x</Process_name>", false},
        {"a separator", "<Software_version>1/2</Software_version>", false},
        {"a Windows separator", "<Software_name>a\\b</Software_name>", false},
        {"the folder itself", "<Software_name>.</Software_name>", false},
        {"an escape character", "<Software_name>a\x1b[2Jb</Software_name>", false},
        {"a line break", "<Software_version>1\n2</Software_version>", false},
        {"longer than a file name may be", "<Process_name>" + longest + "ab</Process_name>", false},
        {"300 characters, cut at 259", "<Software_name>" + std::string(300, 'n') + "</Software_name>", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        CConfigure c;
        c.Update([](ConfigureFields& f) {
            f.softwareName = "Embedded";
            f.processName = "EmbeddedProgram";
        });
        c.SetRawAnswer("<Downloader><Md5>abc</Md5>" + r.element + "</Downloader>");
        qtest::LogCapture log;
        EXPECT_EQ(ParseDownloadInfo(c)->state,
                  r.usable ? CConfigure::kDownloadInfoPresent : CConfigure::kNoDownloadInfo);
        EXPECT_EQ(c.GetState(), r.usable ? CConfigure::kDownloadInfoPresent : CConfigure::kNoDownloadInfo);
        if (r.usable) continue;
        EXPECT_EQ(c.GetSoftwareName(), "Embedded");
        EXPECT_EQ(c.GetProcessName(), "EmbeddedProgram");
        EXPECT_EQ(c.Current()->md5, "");
        EXPECT_TRUE(log.Has("is not a plain file name"));
    }
}

TEST(DownloadInfoTest, OnlyWebAddressesBecomeDirectAddresses) {
    // The direct list feeds the download and the browser of the failure view.
    fakes::FakeOs os;
    struct Row {
        const char* url;
        bool kept;
    } rows[] = {
        {"https://www.example.com/p.exe", true},
        {"HTTP://www.example.com/p.exe", true},
        {"file:///etc/passwd", false},
        {"smb://host/share/p.exe", false},
        {"x-scheme-handler:run", false},
        {"/tmp/p.exe", false},
        {"-e", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        CConfigure c;
        c.SetRawAnswer(std::string("<Downloader><Download_url>") + r.url + "</Download_url><Extra_download_url>" +
                       r.url + "</Extra_download_url></Downloader>");
        ASSERT_EQ(ParseDownloadInfo(c)->state, CConfigure::kDownloadInfoPresent);
        EXPECT_EQ(c.GetDirectUrls().size(), r.kept ? 2u : 0u);
    }
}

TEST(DownloadInfoTest, RequestAddressFollowsTestModeAndWow64) {
    fakes::FakeOs os;
    CConfigure c;
    c.Update([](ConfigureFields& f) {
        f.languageId = 1033;
        f.downloaderId = 301;
        f.siteId = 12;
    });
    os.WriteTestSettings("[Endpoints]\nUpdateHost=upd.example.com\n");
    FuntionImpl::ReloadTestSettings();
    os.system.wow64 = true;
    EXPECT_EQ(queries::BuildDownloadInfoUrl(c),
              "https://upd.example.com/queryDownloaderV2?LanguageId=1033&SoftWareID=301&SiteID=12&package_type=2");
    os.system.wow64 = false;
    os.WriteTestSettings("[Settings]\nTestEnv=1\n[Endpoints]\nUpdateHost=upd.example.com\n");
    FuntionImpl::ReloadTestSettings();
    EXPECT_EQ(queries::BuildDownloadInfoUrl(c),
              "http://upd.example.com/queryDownloaderV2?LanguageId=1033&SoftWareID=301&SiteID=12");
}

class DownloadInfoQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        CConfigure& c = env.host.config;
        c.Update([](ConfigureFields& f) {
            f.languageId = 1033;
            f.downloaderId = 301;
            f.siteId = 12;
        });
    }
    qtest::SimEnvironment env;
    CConfigure& config = env.host.config;
};

TEST_F(DownloadInfoQueryTest, AsynchronousQueryStoresAndParsesTheAnswer) {
    env.sim.AddVirtualFile("/files/sample-setup.exe", 4096, 7);
    Json::Value info;
    info["Download_url"] = "{base}/files/sample-setup.exe";
    info["Extra_download_url"] = "https://dl.example.com/sample-setup.exe";
    env.sim.Control("download_info", info);
    qtest::LogCapture log;

    EXPECT_EQ(queries::AsyncGetCbsInfoThreadFunc(env.host), 0);

    const Json::Value requests = env.Requests("/queryDownloaderV2");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["query"].asString(), "LanguageId=1033&SoftWareID=301&SiteID=12&package_type=2");
    EXPECT_EQ(config.Current()->requestUrl, env.sim.Url("/queryDownloaderV2?" + requests[0]["query"].asString()));
    EXPECT_EQ(config.GetState(), CConfigure::kDownloadInfoPresent);
    EXPECT_EQ(config.GetSoftwareId(), 101);
    EXPECT_EQ(config.Current()->md5, sim::VirtualMd5Hex(7, 4096));
    EXPECT_EQ(config.GetFileContentLength(), 4096);
    EXPECT_EQ(config.GetDirectUrls(), std::vector<std::string>{env.sim.Url("/files/sample-setup.exe")});
    EXPECT_EQ(config.Current()->rawAnswer.rfind("<Downloader>", 0), 0u);
    EXPECT_TRUE(log.Has(" GetDownloaderInfoV2(Async)...LanguageId=1033&SoftWareID=301&SiteID=12&package_type=2"));
    EXPECT_TRUE(log.Has(" getDownloadInfoXml: LanguageId=1033&SoftWareID=301&SiteID=12&package_type=2"));
    EXPECT_TRUE(log.Has(" GetDownloaderInfo(Async) return 0, len="));
    EXPECT_EQ(qtest::Events(), std::vector<std::string>{"Other|AsyncGetCbsTime|0"});
}

TEST_F(DownloadInfoQueryTest, InstallStartedLeavesTheParsingToTheInstallThread) {
    env.host.SetInstallStarted(true);
    qtest::LogCapture log;
    queries::AsyncGetCbsInfoThreadFunc(env.host);
    EXPECT_TRUE(log.Has(" GetDownloaderInfo(Async) abandon"));
    EXPECT_EQ(config.GetState(), CConfigure::kNoDownloadInfo);
    EXPECT_FALSE(config.Current()->rawAnswer.empty()) << "the answer is stored for the install thread";
    EXPECT_EQ(ParseDownloadInfo(config)->state, CConfigure::kDownloadInfoPresent);
}

TEST_F(DownloadInfoQueryTest, UnusableAnswersKeepTheEarlierOne) {
    // A first good answer is stored; every later failure keeps it.
    ASSERT_EQ(queries::getDownloadInfoXml(config, true, qtest::Usage()), 1);
    const std::string stored = config.Current()->rawAnswer;
    struct Row {
        const char* what;
        std::string body;
        int status;
        bool close;
        int delayMs;
        const char* event;  // expected flow error, or nullptr
    } rows[] = {
        {"empty body", "", 200, false, 0, nullptr},
        {"no Downloader element", "<Response><Error>busy</Error></Response>", 200, false, 0, nullptr},
        {"server error", "Internal error", 500, false, 0, nullptr},
        {"dropped connection", "", 200, true, 0, nullptr},
        {"huge body", "<Downloader><Md5>x</Md5></Downloader>" + std::string(queries::kMaxAnswerBytes, ' '), 200, false,
         0, nullptr},
        {"slower than the time-out", "<Downloader><Md5>x</Md5></Downloader>", 200, false,
         static_cast<int>(qtest::SimEnvironment::kShortTimeoutMs) + 600, codes::kQueryTimedOut},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        qtest::Usage().Clear();
        env.sim.ClearRequests();
        env.Answer("/queryDownloaderV2", r.body, r.status, 1, r.delayMs, r.close);
        EXPECT_EQ(queries::getDownloadInfoXml(config, true, qtest::Usage()), 0);
        EXPECT_EQ(config.Current()->rawAnswer, stored);
        const auto events = qtest::Events();
        ASSERT_FALSE(events.empty());
        // Whole seconds: a query cut off by the time-out took about as long.
        const int64_t seconds =
            r.delayMs > qtest::SimEnvironment::kShortTimeoutMs ? qtest::SimEnvironment::kShortTimeoutMs / 1000 : 0;
        EXPECT_EQ(events.back(), "Other|SyncGetCbsTime|" + std::to_string(seconds));
        EXPECT_EQ(r.event != nullptr, qtest::Usage().HasEvent("Other", "FlowError", codes::kQueryTimedOut));
    }
}

TEST_F(DownloadInfoQueryTest, UnresolvedHostSendsItsFlowError) {
    env.WriteSettings("", {{"UpdateHost", "no-such-host.invalid"}});
    EXPECT_EQ(queries::getDownloadInfoXml(config, false, qtest::Usage()), 0);
    EXPECT_TRUE(qtest::Usage().HasEvent("Other", "FlowError", codes::kQueryHostUnknown));
    EXPECT_TRUE(qtest::Usage().HasEvent("Other", "AsyncGetCbsTime", "0"));
}

TEST_F(DownloadInfoQueryTest, OverlappingQueriesStoreWholeAnswers) {
    // The background query is still waiting when the install thread asks too.
    env.Answer("/queryDownloaderV2", "<Downloader><Md5>slow</Md5></Downloader>", 200, 1, 300);
    env.Answer("/queryDownloaderV2", "<Downloader><Md5>fast</Md5></Downloader>", 200, 0);
    std::thread background([&] { queries::AsyncGetCbsInfoThreadFunc(env.host); });
    env.host.SetInstallStarted(true);
    queries::getDownloadInfoXml(config, true, qtest::Usage());
    ParseDownloadInfo(config);
    background.join();
    const std::string raw = config.Current()->rawAnswer;
    EXPECT_TRUE(raw == "<Downloader><Md5>slow</Md5></Downloader>" || raw == "<Downloader><Md5>fast</Md5></Downloader>")
        << raw;
    EXPECT_EQ(config.GetState(), CConfigure::kDownloadInfoPresent);
}

// What is no answer says why, with the host: an HTTP status other than 2xx
// (even one whose page holds an element), an empty body, a web page, a
// body without download information, a host DNS does not know.
TEST_F(DownloadInfoQueryTest, NoAnswerSaysWhyWithTheHost) {
    const std::string host = "127.0.0.1:" + std::to_string(env.sim.Port());
    const std::string element = "<Downloader><Md5>x</Md5></Downloader>";
    struct Row {
        const char* what;
        std::string body;
        int status;
        std::string cause;
    } rows[] = {
        {"a not-found page", "<html><body>Not Found</body></html>", 404, host + " answered HTTP 404"},
        {"a not-found status whose page holds an element", element, 404, host + " answered HTTP 404"},
        {"a web page", "\n<!DOCTYPE html><html><body>" + element + "</body></html>", 200,
         host + " sent a web page, not an answer"},
        {"an empty body", "", 200, host + " sent an empty answer"},
        {"no element", "<Response><Error>busy</Error></Response>", 200,
         host + "'s answer holds no download information"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        env.Answer("/queryDownloaderV2", r.body, r.status, 1);
        qtest::LogCapture log;
        std::string cause;
        EXPECT_EQ(queries::getDownloadInfoXml(config, true, qtest::Usage(), &cause), 0);
        EXPECT_EQ(cause, "The update query got no answer: " + r.cause);
        EXPECT_TRUE(log.Has(" GetDownloaderInfo(Sync) no answer: " + r.cause));
        EXPECT_TRUE(config.Current()->rawAnswer.empty());
    }
    env.WriteSettings("", {{"UpdateHost", "no-such-host.invalid"}});
    std::string cause;
    EXPECT_EQ(queries::getDownloadInfoXml(config, true, qtest::Usage(), &cause), 0);
    EXPECT_EQ(cause, "The update query got no answer: the host no-such-host.invalid was not found (DNS) (libcurl 6)");
}

// A TLS failure names libcurl's reason and what the transfer trusted.
TEST(QueryHttpTest, TlsFailureNamesItsReasonAndTheTrustedCas) {
    fakes::FakeOs os;
    sim::SimServerOptions options;
    options.tls = true;
    sim::SimServer tls(options);  // its CA is trusted nowhere
    queries::QueryOutcome outcome;
    std::string body;
    const std::string url = tls.Url("/queryDownloaderV2");
    EXPECT_NE(queries::QueryGet(url, body, false, outcome), 0);
    const std::string cause = queries::RequestFailureCause(url, outcome);
    const std::string host = "localhost:" + std::to_string(tls.Port());
    EXPECT_EQ(cause.rfind("TLS with " + host + " failed: ", 0), 0u) << cause;
    EXPECT_NE(cause.find("certificate"), std::string::npos) << "libcurl's own words\n" << cause;
    EXPECT_NE(cause.find("; trusted: " + transfer::DescribeCaStore()), std::string::npos) << cause;
}

TEST(QueryHttpTest, HostOfAnAddress) {
    EXPECT_EQ(queries::HostOf("https://user:pw@dl.example.com:8443/a?b"), "dl.example.com:8443");
    EXPECT_EQ(queries::HostOf("http://127.0.0.1/p.exe"), "127.0.0.1");
    EXPECT_EQ(queries::HostOf("no address"), "no address");
}

}  // namespace

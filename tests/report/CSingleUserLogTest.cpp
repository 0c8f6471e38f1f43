/*
 * Checks what the usage reporter sends, returns, retries and drops, against a simulated collector
 * that records requests. Funnel records arrive as JSON bodies on /collect and analytics hits as
 * query parameters on /g/collect. A call made with wait set returns after its own send, while
 * other calls only queue an item for the sender, so tests that queue call WaitThreadForExit before
 * they read the server. Fakes stand in for the clock, the system and the machine identity, which
 * lets a test change the day or run out a time limit without real waiting.
 */
#include "report/CSingleUserLog.h"

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "config/TestSettings.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeMachineIdentity.h"
#include "fakes/FakeOs.h"
#include "report/Events.h"
#include "report/GaLogFile.h"
#include "report/LogCapture.h"
#include "report/ReportHost.h"
#include "support/Eventually.h"
#include "support/SimServer.h"
#include "weblog/SimEndpoints.h"
#include "weblog/StyledJson.h"

namespace codes = report::events::flow_errors;

namespace {

using std::chrono::system_clock;

// 2024-06-01 12:00:00 UTC and the next day.
const system_clock::time_point kDay1 = system_clock::time_point(std::chrono::milliseconds(1717243200000));
// Both points are at noon UTC, so the local calendar date differs between them whatever time zone
// the test runs in.
const system_clock::time_point kDay2 = kDay1 + std::chrono::hours(24);

// A text that does not parse is reported as a failure but does not end the test. ASSERT_TRUE
// cannot be used here, as it needs a function that returns void.
Json::Value Parse(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(weblog::ParseJson(text, v)) << text;
    return v;
}

// A file that is missing or cannot be opened gives an empty string, which Parse then reports.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The funnel record as the collector sees it again inside a data record.
Json::Value FunnelOf(const Json::Value& dataRecord) {
    // The identity fields sit under common, with actions beside it. Both are put into one object
    // so that a row's expected JSON can be compared whole. A name the record lacks becomes null
    // instead of being left out, so the comparison fails on it.
    Json::Value f(Json::objectValue);
    for (const char* name : {"is_new", "brand", "model", "product", "product_version", "email", "phone", "cross_end_id",
                             "rnclid", "source_type", "tools_version", "tools_lang", "kit_type", "pid"})
        f[name] = dataRecord["common"][name];
    f["actions"] = dataRecord["actions"];
    return f;
}

// Supplies the values that come back in the records as product_version "1.0.0" and tools_lang
// "ja". The reporter is given a pointer to it, so it is a fixture member and outlives a reporter
// that is local to a test body.
class Host final : public report::ReportHost {
public:
    std::string ProductVersion() const override { return "1.0.0"; }
    int UiLanguage() const override { return 1; }  // Japanese
};

// Sets up a reporter's surroundings, but leaves each test to make the reporter itself, since
// settings, environment and system values have to be in place before that. A reporter local to a
// test body is destroyed before these members, so the server, clock and host are still there while
// it shuts down.
class ReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ReplaceService<platform::Clock>(&platform::Services::clock, &clock);
        clock.SetWall(kDay1);
        WriteSettings("");
    }
    // Writes settings that point reporting at the simulated server, plus extra lines such as
    // AutoRun=1, then reloads them so that the new text takes effect. Call it before making the
    // reporter it is meant for.
    void WriteSettings(const std::string& settingsLines) {
        os.WriteTestSettings(weblogtest::ReportingSettings(server, settingsLines));
        FuntionImpl::ReloadTestSettings();
    }
    // The toolkit flag marks the whole run and gives kit_type 1 on records whose own call is not a
    // tool-kit call. The siteId comes back as ep.cd3 in analytics and 777 as pid in funnel
    // records.
    void SetInfo(CSingleUserLog& r, bool toolkit = false, int siteId = 22) {
        r.SetReportInfo(104, siteId, 1, "Corvalight Sample", "https://dl.corvalight.com/files/sample_setup.exe",
                        toolkit, work.path(), 777, &host);
    }
    // Keeps the order in which the server lists the requests, which the tests on order and steps
    // rely on.
    Json::Value Records() {
        Json::Value out(Json::arrayValue);
        for (const auto& r : server.Requests("/collect")) out.append(Parse(r["body"].asString()));
        return out;
    }
    Json::Value Hits() { return server.Requests("/g/collect"); }
    // The good status differs by path: 200 for /collect, but 204 for /g/collect, where the retry
    // test uses a 200 as its failing answer. The delay keeps the sender busy on a request.
    void AnswerAlways(const std::string& path, int status, int delayMs = 0) {
        Json::Value a;
        a["path"] = path;
        a["status"] = status;
        a["delay_ms"] = delayMs;
        server.Answer(a);
    }

    fakes::FakeOs os;
    fakes::FakeClock clock;
    fakes::FakeMachineIdentity identity;
    sim::SimServer server;
    // Holds galog.json, the record of the last day of use. The install identity is kept elsewhere,
    // in the temp folder of the fake system.
    fakes::TempDir work;
    Host host;
};

// Compares whole funnel records for four ways of calling. The kit_type is 2 for a tool-kit call,
// else 1 when SetReportInfo named a tool-kit run, else 0.
TEST_F(ReporterTest, FunnelRecordsOfTheCalls) {
    struct Row {
        const char* name;
        bool setInfo, toolkitIdentity;
        std::function<int(CSingleUserLog&)> call;
        // The actions are compared whole, so a field that should be left out counts too. In the
        // last row the event type and function name are empty: the type becomes "event", and the
        // function name and step 5 do not appear at all.
        std::string expected;
    };
    const Row rows[] = {
        {"start-up funnel", true, false,
         [](CSingleUserLog& r) {
             // The seventh argument waits for the send, so the record is at the server when the
             // call returns. The eighth marks a tool-kit call.
             return r.AddUserLog_funnel("Keypoint", "null", 0, "CorePublicModule", "Start", "null", true, false);
         },
         R"({"is_new":1,"brand":"PC","model":"PC","product":"Corvalight Sample","product_version":"1.0.0",
             "email":"","phone":"","cross_end_id":"","rnclid":"","source_type":"downloader",
             "tools_version":"2.5.0.0","tools_lang":"ja","kit_type":0,"pid":777,
             "actions":{"event_type":"Keypoint","core_func_name":"null","func_step":0,
                        "event_category":"CorePublicModule","event_action":"Start","event_label":"null"}})"},
        {"tool-kit call gives kit_type 2", true, true,
         [](CSingleUserLog& r) {
             // The run is a tool-kit run as well in this row, which shows that the call's own flag
             // wins: 2, not 1.
             return r.AddUserLog_funnel("CoreFuncEvent", "FlowIsChToolKitError", 1, "Download", codes::kInstallerFailed,
                                        "null", true, true);
         },
         R"({"is_new":1,"brand":"PC","model":"PC","product":"Corvalight Sample","product_version":"1.0.0",
             "email":"","phone":"","cross_end_id":"","rnclid":"","source_type":"downloader",
             "tools_version":"2.5.0.0","tools_lang":"ja","kit_type":2,"pid":777,
             "actions":{"event_type":"CoreFuncEvent","core_func_name":"FlowIsChToolKitError","func_step":1,
                        "event_category":"Download","event_action":")" +
             std::string(codes::kInstallerFailed) + R"(","event_label":"null"}})"},
        {"tool-kit identity gives kit_type 1; one-pair map form", true, true,
         [](CSingleUserLog& r) { return r.AddUserLog_funnelEx("Download", "Md5Check", "md5", "ab12", true, false); },
         R"({"is_new":1,"brand":"PC","model":"PC","product":"Corvalight Sample","product_version":"1.0.0",
             "email":"","phone":"","cross_end_id":"","rnclid":"","source_type":"downloader",
             "tools_version":"2.5.0.0","tools_lang":"ja","kit_type":1,"pid":777,
             "actions":{"event_type":"event","event_category":"Download","event_action":"Md5Check","md5":"ab12"}})"},
        {"before SetReportInfo: empty identity", false, false,
         [](CSingleUserLog& r) { return r.AddUserLog_funnel("", "", 5, "Download", "Early", "x", true, false); },
         R"({"is_new":0,"brand":"PC","model":"PC","product":"","product_version":"",
             "email":"","phone":"","cross_end_id":"","rnclid":"","source_type":"downloader",
             "tools_version":"2.5.0.0","tools_lang":"","kit_type":0,"pid":0,
             "actions":{"event_type":"event","event_category":"Download","event_action":"Early","event_label":"x"}})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The first record of a day has is_new 1 and leaves the date in this file. Without the
        // removal the second row would find today's date and get 0. The row that skips SetInfo
        // expects 0 in any case.
        std::filesystem::remove(work.path() + "/galog.json");
        server.Reset();
        CSingleUserLog reporter;
        if (row.setInfo) SetInfo(reporter, row.toolkitIdentity);
        EXPECT_EQ(0, row.call(reporter));
        const Json::Value records = Records();
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(Parse(row.expected), FunnelOf(records[0]));
        EXPECT_TRUE(reporter.WaitThreadForExit());
    }
}

// Three events give four funnel records. The first error adds CoreFuncStart at step 0 and then
// itself at step 1, the second error adds only itself at step 2, and the close adds CoreFuncEnd at
// step 0.
TEST_F(ReporterTest, DerivedRecordsOfTwoFlowErrorsAndAClose) {
    struct Row {
        const char* action;
        const char* coreFunc;
        int stepKit;  // kit_type of the step records
        void (*error)(report::UsageSink&, const std::string&);
    };
    const Row rows[] = {
        {"FlowError", "FlowError", 0, report::events::FlowError},
        {"FlowErrorIsChToolKitErrorCode", "FlowIsChToolKitError", 2, report::events::ToolkitFlowError},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action);
        server.Reset();
        {
            CSingleUserLog reporter;
            SetInfo(reporter);
            row.error(reporter, codes::kNoPrivacyLink);
            row.error(reporter, codes::kNoLicenceLink);
            report::events::CrashRateClose(reporter, "");
            // The events may still be in the queues at this point, so the server is read only
            // after they have drained.
            EXPECT_TRUE(reporter.WaitThreadForExit());
        }
        const Json::Value records = Records();
        ASSERT_EQ(4u, records.size());
        // Pairs of func_step and event_action, in the order of arrival.
        const std::pair<int, std::string> expected[] = {
            {0, "CoreFuncStart"}, {1, codes::kNoPrivacyLink}, {2, codes::kNoLicenceLink}, {0, "CoreFuncEnd"}};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const Json::Value& a = records[i]["actions"];
            EXPECT_EQ("CoreFuncEvent", a["event_type"].asString());
            EXPECT_EQ(row.coreFunc, a["core_func_name"].asString());
            EXPECT_EQ(expected[i].first, a["func_step"].asInt());
            EXPECT_EQ("Download", a["event_category"].asString());
            EXPECT_EQ(expected[i].second, a["event_action"].asString());
            EXPECT_EQ("null", a["event_label"].asString());
            // Only the two error records carry the tool-kit mark. The start and end records have 0
            // in both rows.
            EXPECT_EQ(i == 1 || i == 2 ? row.stepKit : 0, records[i]["common"]["kit_type"].asInt());
        }
        // The three events themselves still go to analytics.
        const Json::Value hits = Hits();
        // Analytics gets the events as they were made, without the derived start: two errors and
        // one close.
        ASSERT_EQ(3u, hits.size());
        EXPECT_EQ(row.action, hits[0]["params"]["en"].asString());
        EXPECT_EQ(codes::kNoLicenceLink, hits[1]["params"]["ep.qv_label"].asString());
        EXPECT_EQ("Close", hits[2]["params"]["en"].asString());
    }
}

// A queued item is tried four times and a waiting call three times. The result differs as well:
// queueing returns 0 because the item was accepted, whatever happens to it later, while a waiting
// call returns the code of its failure, 300 for the funnel and -1 for analytics.
TEST_F(ReporterTest, AnItemThatAlwaysFailsIsSentFourTimes) {
    struct Row {
        const char* name;
        bool funnel, wait;
        const char* path;
        int status;
        size_t sends;
        int result;
        // Expected once per lost item, however many sends came before it.
        const char* line;
    };
    const Row rows[] = {
        {"funnel queue", true, false, "/collect", 500, 4, 0,
         " send funnel fail in funnel queue, retry is max, retcode = 300, ###"},
        {"analytics queue", false, false, "/g/collect", 200, 4, 0,
         " send ga4 fail in ga4 queue, retry is max, retcode = -1, Other###Retry"},
        {"funnel with wait", true, true, "/collect", 500, 3, 300,
         " send funnel fail, bWait = true, retry is max, retcode = 300, Download###Retry"},
        {"analytics with wait", false, true, "/g/collect", 200, 3, -1,
         " send ga4 fail, bWait = true, retry is max, retcode = -1, Other###Retry"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.Reset();
        AnswerAlways(row.path, row.status);
        // Made before the reporter, so that lines from its sender are captured from the start.
        reporttest::LogCapture log;
        {
            CSingleUserLog reporter;
            SetInfo(reporter);
            const int rc = row.funnel ? reporter.AddUserLog_funnel("CoreFuncEvent", "Install", 1, "Download", "Retry",
                                                                   "null", row.wait, false)
                                      : reporter.AddUserLog("Other", "Retry", "", row.wait);
            EXPECT_EQ(row.result, rc);
            // For the queue rows the retries run on the sender, so this wait has to end before the
            // sends and log lines are counted.
            EXPECT_TRUE(reporter.WaitThreadForExit());
        }
        EXPECT_EQ(row.sends, server.Requests(row.path).size());
        EXPECT_EQ(1, log.Count(row.line));
    }
}

TEST_F(ReporterTest, AnalyticsQueryKeepsItsOrderAndEncodesBlanks) {
    // The install identity an earlier run left in the private folder.
    std::filesystem::copy_file(std::string(OI_WEBLOG_TEST_DATA) + "/install_id.json",
                               os.folders.temp + "/install_id.json");
    // Has to be set before the reporter is made. A later change would come too late for ep.cd7,
    // which joins this name with the 64-bit mark.
    os.system.osName = "Windows 10";
    CSingleUserLog reporter;  // derived texts are taken now
    reporter.SetReportInfo(104, 8, 1, "Clip Morpher", "https://dl.corvalight.com/files/clip.exe", false, work.path(),
                           777, &host);
    ASSERT_EQ(0, reporter.AddUserLog("PC", "SysOS", "Windows 10 64bit", true));
    const Json::Value hits = Hits();
    ASSERT_EQ(1u, hits.size());
    // Compares the raw query because the parsed parameters would not show their order, nor whether
    // a blank was sent as %20 or as a plus sign. The cid can be a fixed text only because the
    // identity file was copied in above.
    EXPECT_EQ(
        "v=2&cid=7C41E09B2D5A83F6104E&tid=G-TEST12345Z&ep.qv_productname=Downloader"
        "&ep.qv_productversion=2.5.0.0&ep.qv_category=PC&ep.qv_action=SysOS"
        "&ep.qv_label=Windows%2010%2064bit&en=SysOS&ep.cd1=2.5.0.0&ep.cd2=PPC&ep.cd3=8"
        "&ep.cd4=Clip%20Morpher&ep.cd5=United%20States&ep.cd6=English&ep.cd7=Windows%2010%2064bit&ep.cd8=1",
        hits[0]["query"].asString());
    EXPECT_TRUE(reporter.WaitThreadForExit());
}

TEST_F(ReporterTest, IsNewAcrossDays) {
    const std::string galog = work.path() + "/galog.json";
    // Builds the date in local time, as the file is expected to hold it. The tm fields count years
    // from 1900 and months from 0, so June 2024 is 124 and 5 there and becomes 2024 and 6.
    auto today = [](system_clock::time_point t) {
        const time_t s = system_clock::to_time_t(t);
        tm local{};
        localtime_r(&s, &local);
        Json::Value d;
        d["year"] = local.tm_year + 1900;
        d["month"] = local.tm_mon + 1;
        d["day"] = local.tm_mday;
        return d;
    };
    // One reporter serves all steps. That is why the version is missing once the file has been
    // deleted: the run has already stored it once and does not do so again.
    CSingleUserLog reporter;
    struct Step {
        const char* name;
        system_clock::time_point wall;
        bool deleteFile;
        int isNew;
        bool hasVersion;  // only the first record of the run stores the tools version
    };
    // The steps build on each other through the file and the reporter, so their order matters.
    const Step steps[] = {
        {"first run of the day, no file", kDay1, false, 1, true},
        {"same day again", kDay1, false, 0, true},
        {"next day: the date changes, the version stays", kDay2, false, 1, true},
        {"file deleted", kDay2, true, 1, false},
        {"file re-created", kDay2, false, 0, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        clock.SetWall(step.wall);
        if (step.deleteFile) std::filesystem::remove(galog);
        // Leaves only this step's record on the server, so that index 0 below is the right one.
        server.ClearRequests();
        SetInfo(reporter);
        ASSERT_EQ(0, reporter.AddUserLog_funnel("Keypoint", "null", 0, "CorePublicModule", "Start", "null", true));
        EXPECT_EQ(step.isNew, Records()[0]["common"]["is_new"].asInt());

        const Json::Value file = Parse(ReadFile(galog));
        const Json::Value date = today(step.wall);
        for (const char* m : {"year", "month", "day"}) EXPECT_EQ(date[m], file[m]) << m;
        // Reading an absent member of a const Json::Value gives null, so the empty value here
        // stands for a file without a version.
        EXPECT_EQ(step.hasVersion ? Json::Value("2.5.0.0") : Json::Value(), file["version"]);
    }
    EXPECT_TRUE(reporter.WaitThreadForExit());
}

// A parser exception that got out of ParseJson would fail the test, so false is the only accepted
// answer for bad input. The text nested 300 deep is well-formed JSON and is refused for its depth
// alone.
TEST(JsonFiles, WhatCannotBeReadIsRefusedNotThrown) {
    const struct {
        const char* name;
        std::string text;
        bool readable;
    } rows[] = {
        {"an object", R"({"year":2026,"version":"2.5.0.0"})", true},
        {"cut short", R"({"year":20)", false},
        {"nested 300 deep", std::string(300, '[') + std::string(300, ']'), false},
        {"5000 open brackets", std::string(5000, '['), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Json::Value v;
        EXPECT_EQ(weblog::ParseJson(row.text, v), row.readable);
    }
}

TEST(JsonFiles, DeeplyNestedGaLogReadsAsDamaged) {
    fakes::TempDir work;
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before it is read below.
    std::ofstream(report::GaLogPath(work.path())) << std::string(5000, '[');
    // One reading serves both calls, so midnight passing between them cannot turn the second
    // result into 1.
    const auto now = system_clock::now();
    EXPECT_EQ(report::UpdateGaLogDay(work.path(), now), 1) << "a new day, over the damaged file";
    EXPECT_EQ(report::UpdateGaLogDay(work.path(), now), 0) << "the file was written whole";
}

// The answers take 150 ms each, far longer than adding an item, so most of the eight items are
// still waiting when the exit wait begins.
TEST_F(ReporterTest, ExitDrainsTheQueuesAgainstASlowCollector) {
    AnswerAlways("/collect", 200, 150);
    AnswerAlways("/g/collect", 204, 150);
    CSingleUserLog reporter;
    SetInfo(reporter);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(0, reporter.AddUserLog("Download", "Step", std::to_string(i)));
        ASSERT_EQ(0, reporter.AddUserLog_funnelEx("Download", "Step", "n", std::to_string(i)));
    }
    EXPECT_TRUE(reporter.WaitThreadForExit());
    // Everything queued was delivered before the wait ended, in order.
    const Json::Value records = Records();
    const Json::Value hits = Hits();
    ASSERT_EQ(4u, records.size());
    ASSERT_EQ(4u, hits.size());
    for (int i = 0; i < 4; ++i) {
        // Order is checked within each queue. Nothing is expected about how funnel records and
        // analytics hits interleave.
        EXPECT_EQ(std::to_string(i), records[i]["actions"]["n"].asString());
        EXPECT_EQ(std::to_string(i), hits[i]["params"]["ep.qv_label"].asString());
    }
}

// Eight threads add 20 items to each queue, 160 per queue, while items are being sent. Each one
// must arrive exactly once.
TEST_F(ReporterTest, ManyThreadsAddingWhileTheSenderRuns) {
    constexpr int kThreads = 8, kEach = 20;
    CSingleUserLog reporter;
    SetInfo(reporter);
    // Holds the threads until all eight have started, so that their calls really overlap.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value, since the loop variable changes while the threads run.
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kEach; ++i) {
                // Unique per item, for example "3-17" for the eighteenth item of the fourth
                // thread, so a lost or doubled item can be told from the others.
                const std::string id = std::to_string(t) + "-" + std::to_string(i);
                if (reporter.AddUserLog("Load", "Add", id) != 0) ++failures;
                if (reporter.AddUserLog_funnelEx("Load", "Add", {{"id", id}}) != 0) ++failures;
            }
        });
    }
    // All adding has to be over before the exit wait, or an item could come in behind it.
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_TRUE(reporter.WaitThreadForExit());

    // Multisets ignore the order in which threads got their turn but keep duplicates, so an item
    // sent twice fails the comparison. A plain set would hide it.
    std::multiset<std::string> labels, ids;
    for (const auto& h : Hits()) labels.insert(h["params"]["ep.qv_label"].asString());
    for (const auto& r : Records()) ids.insert(r["actions"]["id"].asString());
    std::multiset<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) expected.insert(std::to_string(t) + "-" + std::to_string(i));
    EXPECT_EQ(expected, labels);
    EXPECT_EQ(expected, ids);
}

// With AutoRun=1 each of the four calls returns -99, whether it waits or only queues, and the exit
// wait still succeeds with nothing to send.
TEST_F(ReporterTest, AutomaticRunModeSendsNothing) {
    WriteSettings("AutoRun=1");
    {
        CSingleUserLog reporter;
        SetInfo(reporter);
        EXPECT_EQ(-99, reporter.AddUserLog("Other", "FlowError", codes::kNoPrivacyLink));
        EXPECT_EQ(-99, reporter.AddUserLog("PC", "SysOS", "x", true));
        EXPECT_EQ(-99, reporter.AddUserLog_funnel("Keypoint", "null", 0, "CorePublicModule", "Start", "null", true));
        EXPECT_EQ(-99, reporter.AddUserLog_funnelEx("Download", "Md5", "", ""));
        EXPECT_TRUE(reporter.WaitThreadForExit());
    }
    EXPECT_EQ(0u, server.Requests("").size());
}

// DO_NOT_TRACK as the convention reads it: any value but "0" keeps every
// event on the machine, and no install identity is even made.
TEST_F(ReporterTest, DoNotTrackKeepsEverythingHere) {
    struct Row {
        const char* name;
        // No value means that the variable is unset, which is a different case from an empty one.
        // Both leave reporting on, as the first two rows show.
        std::optional<std::string> value;
        bool optedOut;
    };
    const Row rows[] = {
        // clang-format off
        {"unset", std::nullopt, false},
        {"empty", "", false},
        {"\"0\"", "0", false},
        {"\"1\"", "1", true},
        {"\"true\"", "true", true},
        {"\"yes\"", "yes", true},
        // clang-format on
    };
    const std::string identityFile = os.folders.temp + "/install_id.json";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.Reset();
        // Removed for each row, so that the file's presence afterwards tells whether this row's
        // reporter made it.
        std::filesystem::remove(identityFile);
        if (row.value) os.env.Set("DO_NOT_TRACK", *row.value);
        else os.env.Unset("DO_NOT_TRACK");
        {
            CSingleUserLog reporter;
            SetInfo(reporter);
            EXPECT_EQ(row.optedOut, reporter.OptedOut());
            const int expected = row.optedOut ? -99 : 0;
            EXPECT_EQ(expected, reporter.AddUserLog("PC", "SysOS", "x", true));
            EXPECT_EQ(expected, reporter.AddUserLog("Other", "FlowError", codes::kNoPrivacyLink));
            EXPECT_EQ(expected,
                      reporter.AddUserLog_funnel("Keypoint", "null", 0, "CorePublicModule", "Start", "null", true));
            EXPECT_EQ(expected, reporter.AddUserLog_funnelEx("Download", "Md5", "", ""));
            EXPECT_TRUE(reporter.WaitThreadForExit());
        }
        // Checked in both directions: an opted-out row must send nothing, and a row that is not
        // opted out must have sent something. The identity file below is held to the same rule.
        EXPECT_EQ(row.optedOut, server.Requests("").empty());
        EXPECT_EQ(row.optedOut, !std::filesystem::exists(identityFile));
    }
}

}  // namespace

// A sender still busy when the wait runs out must not outlive the statics:
// the program ends at once, with its exit code, after the log is flushed.
TEST_F(ReporterTest, EndOfProgramLeavesAtOnceWhileTheSenderIsBusy) {
    // Answers held back for a minute keep the sender in its first request. EXPECT_EXIT runs the
    // block in a child process, where code 7 can only come from EndOfProgram, as the line after it
    // would exit with 0.
    AnswerAlways("/collect", 200, 60000);
    AnswerAlways("/g/collect", 204, 60000);
    EXPECT_EXIT(
        {
            CSingleUserLog reporter;
            SetInfo(reporter);
            reporter.AddUserLog("Download", "Step", "0");
            // The wait's limit passes on the program's clock, not in real time.
            std::thread([this] {
                // Keeps advancing because a single step could pass before the wait has begun. The
                // thread is detached and simply ends with the process.
                for (;;) {
                    clock.Advance(60000);
                    std::this_thread::yield();
                }
            }).detach();
            reporter.EndOfProgram(7);
            std::exit(0);  // not reached while the sender is busy
        },
        testing::ExitedWithCode(7), "");
}

// A collector that never answers holds the end of a run for the exit wait
// only: 20 s of the program's clock, inside the 30 s a scripted run may take
// after its last view. What was not sent is dropped with one line.
TEST_F(ReporterTest, AnUnansweringCollectorHoldsTheEndForTwentySecondsAtMost) {
    // Four items are queued and none gets an answer in time. The child hands its result over as
    // the exit code: 0 only if the wait ended and exactly one line about dropped items was logged.
    // It leaves through _exit, which runs no destructors and so does not wait for the sender. As
    // _exit does not flush stdio either, that is done just before.
    AnswerAlways("/collect", 200, 60000);
    AnswerAlways("/g/collect", 204, 60000);
    // In a child of its own: the sender, still in its first send, is never waited for.
    EXPECT_EXIT(
        {
            reporttest::LogCapture log;
            CSingleUserLog reporter;
            SetInfo(reporter);
            for (const char* step : {"0", "1", "2"}) reporter.AddUserLog("Download", "Step", step);
            reporter.AddUserLog_funnel("Keypoint", "null", 0, "CorePublicModule", "Start", "null");
            std::atomic<bool> returned{false};
            std::thread waiter([&] {
                // The wait needs a thread of its own, because the test thread has to move the
                // clock. That thread first waits until somebody sleeps on the clock, so the 20
                // seconds are not used up before the wait starts.
                reporter.WaitThreadForExit();
                returned = true;
            });
            clock.WaitForSleepers(1);
            clock.Advance(20000);
            const bool ended = support::Eventually([&] { return returned.load(); }, std::chrono::seconds(20));
            if (!ended) clock.Advance(600000);  // let the old wait end, so the child can leave
            waiter.join();
            const size_t found =
                log.CountContaining(" CSingleUserLog: no collector answered within 20000 ms; not sent, dropped: ");
            std::fflush(nullptr);
            ::_exit(ended && found == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

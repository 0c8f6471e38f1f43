#include "weblog/WebLog.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <sstream>

#include "config/TestSettings.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeMachineIdentity.h"
#include "fakes/FakeOs.h"
#include "platform/Registry.h"
#include "support/SimServer.h"
#include "weblog/DiagnosticLog.h"
#include "weblog/Exports.h"
#include "platform/Digest.h"
#include "weblog/InstallIdentity.h"
#include "weblog/InternetGet.h"
#include "weblog/SimEndpoints.h"
#include "weblog/StyledJson.h"
#include "weblog/WebLogText.h"

namespace {

// 2024-06-01 12:00:00 UTC
constexpr int64_t kWallMs = 1717243200000;
// The install identity of tests/data/weblog/install_id.json.
const std::string kGoldenIdentity = std::string(OI_WEBLOG_TEST_DATA) + "/install_id.json";
// This value and the uid below repeat what the golden file holds;
// TheGoldenFileReadsAndIsWrittenTheSame fails when they drift apart.
constexpr const char* kGoldenClientId = "7C41E09B2D5A83F6104E";
constexpr const char* kGoldenUid = "5e0b9c2a71d84f36a9e2c05b18d7f4a3";
// Read and written under the LocalMachine hive, with the values "guid" and "user_id".
constexpr const char* kIdentityKey = "SOFTWARE\\GuidGuidold";

Json::Value Parse(const std::string& text) {
    Json::Value v;
    // Not fatal, since a fatal assertion cannot be used in a function that returns a value: a bad
    // text is reported and the caller goes on.
    EXPECT_TRUE(weblog::ParseJson(text, v)) << text;
    return v;
}

void WriteFile(const std::string& path, const std::string& text) {
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the next line runs. An existing file is replaced.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string, without an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The golden identity file placed in a private folder, as an earlier run left it.
void KeepGoldenIdentity(const std::string& folder) {
    // Without the overwrite option the copy would throw if the folder already held an identity.
    std::filesystem::copy_file(kGoldenIdentity, folder + "/" + weblog::kInstallIdentityFile,
                               std::filesystem::copy_options::overwrite_existing);
}

// The client id of one analytics hit.
std::string ClientIdOfHit(const Json::Value& hit) { return hit["params"]["cid"].asString(); }

// What the reporter hands over for ("CoreFuncEvent", "BeforeDownload", 1, "Download", "Launch", "null").
const char* kFunnelRecord = R"({
	"actions" : {"core_func_name" : "BeforeDownload", "event_action" : "Launch", "event_category" : "Download",
	             "event_label" : "null", "event_type" : "CoreFuncEvent", "func_step" : 1},
	"brand" : "PC", "cross_end_id" : "", "email" : "", "is_new" : 1, "kit_type" : 0, "model" : "PC",
	"phone" : "", "pid" : 777, "product" : "Corvalight Sample", "product_version" : "1.0.0",
	"rnclid" : "", "source_type" : "downloader", "tools_lang" : "en", "tools_version" : "2.5.0.0"
})";

class WebLogTest : public ::testing::Test {
protected:
    // The settings are reloaded only after the file is written, as the reload has to find the
    // simulator's addresses. The wall time is fixed here too, which lets tests compare time stamps
    // exactly.
    void SetUp() override {
        platform::ReplaceService<platform::Clock>(&platform::Services::clock, &clock);
        clock.SetWall(std::chrono::system_clock::time_point(std::chrono::milliseconds(kWallMs)));
        os.WriteTestSettings(weblogtest::ReportingSettings(server));
        FuntionImpl::ReloadTestSettings();
    }

    // The recorded requests for one path in order of arrival: index 0 is the first since the last
    // reset or clearing.
    Json::Value Requests(const std::string& path) { return server.Requests(path); }

    fakes::FakeOs os;
    fakes::FakeClock clock;
    fakes::FakeMachineIdentity machine;  // present, and never read
    sim::SimServer server;
    fakes::TempDir work;
};

TEST_F(WebLogTest, DataRecordOfAPlainFunnelRecord) {
    KeepGoldenIdentity(work.path());
    weblog::WebLog log(work.path());
    ASSERT_EQ(0, log.SoftDataReport(kFunnelRecord));

    Json::Value posted = Requests("/collect");
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ("application/json; charset=utf-8", posted[0]["headers"]["Content-Type"].asString());
    const std::string body = posted[0]["body"].asString();
    const Json::Value record = Parse(body);
    const std::string session = record["common"]["session_id"].asString();
    // 32 hexadecimal digits, the third group in lower case.
    EXPECT_TRUE(std::regex_match(session, std::regex("[0-9A-F]{12}[0-9a-f]{4}[0-9A-F]{16}"))) << session;

    // No "entry", no "monitor_type": only "actions", "common" and "ts"; absent
    // members take their defaults, "is_vip" and friends are null.
    const std::string expected = std::string(R"({
	"actions" : 
	{
		"core_func_name" : "BeforeDownload",
		"event_action" : "Launch",
		"event_category" : "Download",
		"event_label" : "null",
		"event_type" : "CoreFuncEvent",
		"func_step" : 1
	},
	"common" : 
	{
		"brand" : "PC",
		"channel" : "",
		"cross_end_id" : "",
		"email" : "",
		"is_login" : null,
		"is_new" : 1,
		"is_vip" : null,
		"kit_type" : 0,
		"mac" : "",
		"model" : "PC",
		"os" : "Win",
		"os_version" : "Debian GNU/Linux 12 (bookworm) x64",
		"phone" : "",
		"pid" : 777,
		"product" : "Corvalight Sample",
		"product_version" : "1.0.0",
		"rnclid" : "",
		"session_id" : ")") +
                                 session + R"(",
		"source_type" : "downloader",
		"tools_lang" : "en",
		"tools_version" : "2.5.0.0",
		"uid" : "5e0b9c2a71d84f36a9e2c05b18d7f4a3",
		"user_id" : null
	},
	"ts" : "1717243200000"
}
)";
    EXPECT_EQ(expected, body);

    // The session id is the same for every record of the process.
    ASSERT_EQ(0, weblog::WebLog(work.path()).SoftDataReport("{}"));
    EXPECT_EQ(session, Parse(Requests("/collect")[1]["body"].asString())["common"]["session_id"].asString());
}

TEST_F(WebLogTest, DataRecordWithEntryAndMonitor) {
    Json::Value input = Parse(R"({
        "actions": {"event_type": "event"}, "entry": "desktop", "is_vip": 1, "channel": "web",
        "monitor_type": "crash", "monitor_guid": "g-1", "monitor_start_time": 10, "monitor_error_time": 20,
        "monitor_line_id": "L7", "monitor_error_code": 5, "monitor_total_memory": 4096,
        "monitor_remain_memory": 1024, "monitor_user_ext": "u", "monitor_main_pid": 1, "monitor_sub_pid": 2,
        "monitor_ext1": "x"})");
    KeepGoldenIdentity(work.path());
    weblog::WebLog log(work.path());
    // The flat input members are regrouped: "entry" moves to "start", "monitor_main_pid" becomes
    // "parent_pid" under "ext", and "monitor_ext1" becomes "ext_others". The comparisons below use
    // parsed values, so layout does not matter here.
    ASSERT_EQ(0, log.SoftDataReport(weblog::StyledJson(input)));

    const Json::Value record = Parse(Requests("/collect")[0]["body"].asString());
    EXPECT_EQ(Parse(R"({"entry": "desktop"})"), record["start"]);
    EXPECT_EQ(Parse(R"({"type": "crash", "guid": "g-1",
        "param": {"start_time": 10, "error_time": 20, "line_id": "L7", "error_code": 5, "total_memory": 4096,
                  "remain_memory": 1024, "user_ext": "u"},
        "ext": {"parent_pid": 1, "pid": 2, "ext_others": "x"}})"),
              record["monitor"]);
    // A value that was given is passed on; the plain record above shows null for the same member
    // when it is absent.
    EXPECT_EQ(1, record["common"]["is_vip"].asInt());
    EXPECT_EQ("web", record["common"]["channel"].asString());
    EXPECT_EQ(kGoldenUid, record["common"]["uid"].asString());
}

TEST_F(WebLogTest, SoftDataReportResults) {
    sim::SimServer proxy;
    struct Row {
        const char* name;
        Json::Value answer;        // canned answer of the collector, null for the built-in one
        std::string marker, text;  // marker file written in the working folder
        int expected;
        int atCollect, atTestCollector, atProxy;
    };
    auto answer = [](int status, bool close = false) {
        Json::Value a;
        a["path"] = "/collect";
        a["status"] = status;
        a["close"] = close;
        return a;
    };
    const Row rows[] = {
        {"collector answers 200", Json::Value(), "", "", 0, 1, 0, 0},
        {"collector answers 201", answer(201), "", "", 1, 1, 0, 0},
        {"collector answers 500", answer(500), "", "", 300, 1, 0, 0},
        {"connection dropped: the libcurl code", answer(0, true), "", "", 52, 1, 0, 0},
        {"marker \"test\" picks the test collector", Json::Value(), "test", "", 0, 0, 1, 0},
        {"first word of proxy.txt is the proxy", Json::Value(), "proxy.txt", proxy.BaseUrl() + " ignored words\n", -1,
         0, 0, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.Reset();
        proxy.Reset();
        std::filesystem::remove(work.path() + "/test");
        std::filesystem::remove(work.path() + "/proxy.txt");
        if (!row.answer.isNull()) server.Answer(row.answer);
        if (!row.marker.empty()) WriteFile(work.path() + "/" + row.marker, row.text);

        weblog::WebLog log(work.path());
        const int rc = log.SoftDataReport(kFunnelRecord);
        if (row.expected != -1) {
            EXPECT_EQ(row.expected, rc);
        }
        EXPECT_EQ(row.atCollect, static_cast<int>(Requests("/collect").size()));
        EXPECT_EQ(row.atTestCollector, static_cast<int>(Requests("/collector").size()));
        EXPECT_EQ(row.atProxy, static_cast<int>(proxy.Requests("").size()));
    }
}

TEST_F(WebLogTest, SendGA4EncodesTheQuery) {
    KeepGoldenIdentity(work.path());
    weblog::WebLog log(work.path());
    const std::string query =
        "&tid=G-TEST12345Z&ep.qv_label=Windows 10 64bit&ep.cd4=Clip/Morpher: \xC3\xBC!'()*~&ep.cd8=1";
    ASSERT_EQ(0, log.SendGA4(query));

    Json::Value hits = Requests("/g/collect");
    ASSERT_EQ(1u, hits.size());
    EXPECT_EQ("POST", hits[0]["method"].asString());
    EXPECT_EQ("", hits[0]["body"].asString());
    // Blanks and other bytes become %xx (lower case); & and = stay.
    EXPECT_EQ(
        "v=2&cid=7C41E09B2D5A83F6104E&tid=G-TEST12345Z&ep.qv_label=Windows%2010%2064bit"
        "&ep.cd4=Clip%2fMorpher%3a%20%c3%bc!'()*~&ep.cd8=1",
        hits[0]["query"].asString());
}

TEST_F(WebLogTest, SendGA4Results) {
    struct Row {
        const char* name;
        std::string query;
        int status;  // canned status; 0: none; -1: connection dropped
        int expected;
    };
    // Each kind of failure has its own code: -1 for an answer other than 204, -3 when no answer
    // came, -2 when there was nothing to send.
    const Row rows[] = {
        {"204 is success", "&en=a", 0, 0},
        {"200 is not", "&en=a", 200, -1},
        {"failed POST", "&en=a", -1, -3},
        {"empty query sends nothing", "", 0, -2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.Reset();
        // With 0 no canned answer is set and the simulator's own answer applies, which is the 204
        // of the first row.
        if (row.status != 0) {
            Json::Value a;
            a["path"] = "/g/collect";
            a["status"] = row.status;
            // A negative status is only a mark for the dropped connection.
            a["close"] = row.status < 0;
            server.Answer(a);
        }
        weblog::WebLog log(work.path());
        EXPECT_EQ(row.expected, log.SendGA4(row.query));
        // A dropped connection still counts as one request, because the simulator has received it
        // by then; only the empty query stays off the wire.
        EXPECT_EQ(row.query.empty() ? 0u : 1u, Requests("/g/collect").size());
    }
}

TEST_F(WebLogTest, TwoConcurrentSendsKeepTheirOwnAnswers) {
    // The first request to arrive is held and then refused; the other succeeds.
    Json::Value a;
    a["path"] = "/g/collect";
    a["status"] = 200;
    // The delay keeps the first request open while the second is sent and answered, so the two
    // overlap within one object.
    a["delay_ms"] = 300;
    // The canned answer serves a single request; the next one gets the simulator's own answer.
    a["count"] = 1;
    server.Answer(a);
    weblog::WebLog log(work.path());
    // The async policy forces a thread of its own. With the default policy the call could wait for
    // get(), and the two sends would run one after the other.
    auto first = std::async(std::launch::async, [&] { return log.SendGA4("&en=first"); });
    auto second = std::async(std::launch::async, [&] { return log.SendGA4("&en=second"); });
    std::vector<int> results = {first.get(), second.get()};
    // Which send arrives first is not fixed, so the results are sorted. One refusal and one
    // success give {-1, 0}; a shared answer would show as two equal results.
    std::sort(results.begin(), results.end());
    EXPECT_EQ((std::vector<int>{-1, 0}), results);
}

// The collectors learn a random identity of this install, never the machine's
// volume or network adapter: made at the first send, kept, read back later.
TEST_F(WebLogTest, TheInstallIdentityIsRandomAndKept) {
    const std::string file = work.path() + "/" + weblog::kInstallIdentityFile;
    {
        // The inner block ends the first object before the file is looked at, so what is found
        // there is what a later run would find.
        weblog::WebLog log(work.path());
        ASSERT_EQ(0, log.SendGA4("&en=first"));
        ASSERT_EQ(0, log.SoftDataReport(kFunnelRecord));
    }
    struct stat st {};
    // lstat describes the entry itself, so a link would show as a link and fail the check for a
    // regular file.
    ASSERT_EQ(0, ::lstat(file.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask 07777 also covers the set-id and sticky bits: the mode must be exactly read and
    // write for the owner.
    EXPECT_EQ(0600u, st.st_mode & 07777);
    const std::string text = ReadFile(file);
    const auto kept = weblog::ParseInstallIdentity(text);
    ASSERT_TRUE(kept) << text;

    const std::string clientId = ClientIdOfHit(Requests("/g/collect")[0]);
    const std::string uid = Parse(Requests("/collect")[0]["body"].asString())["common"]["uid"].asString();
    // The same pair must stand in the file and in the reports: the client id goes with the hit,
    // the uid with the data record.
    EXPECT_EQ(kept->clientId, clientId);
    EXPECT_EQ(kept->uid, uid);
    // The shapes the collectors have always seen: serial and adapter, an MD5 digest.
    EXPECT_TRUE(std::regex_match(clientId, std::regex("[0-9A-F]{20}"))) << clientId;
    EXPECT_TRUE(std::regex_match(uid, std::regex("[0-9a-f]{32}"))) << uid;
    EXPECT_EQ(std::string::npos, clientId.find("3F2A9C1E")) << "volume serial";
    EXPECT_EQ(std::string::npos, clientId.find("001A2B3C4D5E")) << "adapter address";
    // The uid looks like an MD5 digest but must not be the digest of this machine's volume id.
    EXPECT_NE(platform::Md5Hex(machine.volumeGuid), uid);

    // The next run reads it back and leaves the file as it was.
    weblog::WebLog next(work.path());
    ASSERT_EQ(0, next.SendGA4("&en=second"));
    ASSERT_EQ(0, next.SoftDataReport(kFunnelRecord));
    EXPECT_EQ(clientId, ClientIdOfHit(Requests("/g/collect")[1]));
    EXPECT_EQ(uid, Parse(Requests("/collect")[1]["body"].asString())["common"]["uid"].asString());
    // Compared as text, so rewriting the same identity in another layout would be noticed too.
    EXPECT_EQ(text, ReadFile(file));

    // Another install on the same machine is another identity.
    fakes::TempDir other;
    // Same process, same fakes, another folder: the identity belongs to the folder, not to the
    // process or the machine.
    ASSERT_EQ(0, weblog::WebLog(other.path()).SendGA4("&en=third"));
    EXPECT_NE(clientId, ClientIdOfHit(Requests("/g/collect")[2]));
}

// A refused private folder: nothing is written anywhere, and the run still
// sends one identity, not the machine's.
TEST_F(WebLogTest, WithoutAPrivateFolderTheRunKeepsOneIdentity) {
    // The empty name stands for the refused folder. Both objects are alive together and have no
    // file to share, so equal ids mean that the run itself keeps the identity.
    weblog::WebLog first(""), second("");
    ASSERT_EQ(0, first.SendGA4("&en=a"));
    ASSERT_EQ(0, second.SendGA4("&en=b"));
    const std::string clientId = ClientIdOfHit(Requests("/g/collect")[0]);
    EXPECT_TRUE(std::regex_match(clientId, std::regex("[0-9A-F]{20}"))) << clientId;
    EXPECT_EQ(std::string::npos, clientId.find("001A2B3C4D5E")) << "adapter address";
    EXPECT_EQ(clientId, ClientIdOfHit(Requests("/g/collect")[1]));
    // Joining the empty name with the file name would give a path in the root folder; this shows
    // that no such file is made.
    EXPECT_FALSE(std::filesystem::exists(std::string("/") + weblog::kInstallIdentityFile));
}

TEST_F(WebLogTest, AnUnfitIdentityFileIsReplaced) {
    const std::string file = work.path() + "/" + weblog::kInstallIdentityFile;
    const std::string golden = ReadFile(kGoldenIdentity);
    fakes::TempDir elsewhere;
    const std::string target = elsewhere.path() + "/identity.json";
    struct Row {
        const char* name;
        std::string text;
        bool link;  // the file is a link to text elsewhere
        std::filesystem::perms perms;
    };
    const auto mine = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    const auto everybody = mine | std::filesystem::perms::group_all | std::filesystem::perms::others_all;
    const Row rows[] = {
        {"empty", "", false, mine},
        {"not JSON: the bare client id", "7C41E09B2D5A83F6104E", false, mine},
        {"cut short", golden.substr(0, golden.size() / 2), false, mine},
        {"an array", R"(["7C41E09B2D5A83F6104E", "5e0b9c2a71d84f36a9e2c05b18d7f4a3"])", false, mine},
        {"numbers, not texts", R"({"client_id": 7, "uid": 5})", false, mine},
        {"uid missing", R"({"client_id": "7C41E09B2D5A83F6104E"})", false, mine},
        {"client id a digit short", R"({"client_id":"7C41E09B2D5A83F6104","uid":"5e0b9c2a71d84f36a9e2c05b18d7f4a3"})",
         false, mine},
        {"client id in lower case", R"({"client_id":"7c41e09b2d5a83f6104e","uid":"5e0b9c2a71d84f36a9e2c05b18d7f4a3"})",
         false, mine},
        {"uid in upper case", R"({"client_id":"7C41E09B2D5A83F6104E","uid":"5E0B9C2A71D84F36A9E2C05B18D7F4A3"})", false,
         mine},
        {"uid not hexadecimal", R"({"client_id":"7C41E09B2D5A83F6104E","uid":"5e0b9c2a71d84f36a9e2c05b18d7f4ag"})",
         false, mine},
        // Whole, but not ours alone: somebody else may have chosen it.
        {"writable by others", golden, false, everybody},
        {"a link to an identity elsewhere", golden, true, mine},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.ClearRequests();
        std::filesystem::remove(file);
        if (row.link) {
            WriteFile(target, row.text);
            std::filesystem::create_symlink(target, file);
        } else {
            WriteFile(file, row.text);
            std::filesystem::permissions(file, row.perms);
        }

        weblog::WebLog log(work.path());
        ASSERT_EQ(0, log.SendGA4("&en=x"));
        const std::string sent = ClientIdOfHit(Requests("/g/collect")[0]);
        EXPECT_TRUE(std::regex_match(sent, std::regex("[0-9A-F]{20}"))) << sent;
        EXPECT_NE(kGoldenClientId, sent);

        struct stat st {};
        ASSERT_EQ(0, ::lstat(file.c_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link itself is replaced";
        EXPECT_EQ(0600u, st.st_mode & 07777);
        const auto kept = weblog::ParseInstallIdentity(ReadFile(file));
        ASSERT_TRUE(kept);
        EXPECT_EQ(sent, kept->clientId);
        if (row.link) {
            EXPECT_EQ(golden, ReadFile(target)) << "nothing is written through the link";
        }
    }
}

// Started from a folder another user can write, the program takes no
// "test" or "proxy.txt" from there: only the private folder's count.
TEST_F(WebLogTest, MarkerFilesCountOnlyInThePrivateFolder) {
    sim::SimServer proxy;
    fakes::TempDir current;
    // Both marker files lie in the current folder for all the rows, so in the first row any effect
    // they had would show at the test collector or the proxy.
    WriteFile(current.path() + "/test", "");
    WriteFile(current.path() + "/proxy.txt", proxy.BaseUrl() + "\n");
    // Changes the current folder of the whole process for the length of the test. The old folder
    // is saved before the change.
    struct InFolder {
        explicit InFolder(const std::string& folder) : saved(std::filesystem::current_path()) {
            std::filesystem::current_path(folder);
        }
        // Runs on an early return from a fatal assertion as well. The object is declared after the
        // temporary folder, so the process has left that folder before it is deleted.
        ~InFolder() { std::filesystem::current_path(saved); }
        std::filesystem::path saved;
    } inCurrent(current.path());

    const std::string privateFolder = os.folders.TempFolder();
    struct Row {
        const char* name;
        std::function<void()> prepare;  // what the private folder holds
        int atCollect, atTestCollector, atProxy;
    };
    // The linked "test" has the same outcome as no marker at all, 1, 0, 0: a link in the private
    // folder does not count.
    const Row rows[] = {
        {"nothing in the private folder", [] {}, 1, 0, 0},
        {"\"test\" in the private folder", [&] { WriteFile(privateFolder + "/test", ""); }, 0, 1, 0},
        {"\"proxy.txt\" in the private folder",
         [&] { WriteFile(privateFolder + "/proxy.txt", proxy.BaseUrl() + "\n"); }, 0, 0, 1},
        {"\"test\" in the private folder is a link",
         [&] { std::filesystem::create_symlink(current.path() + "/test", privateFolder + "/test"); }, 1, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.Reset();
        proxy.Reset();
        std::filesystem::remove(privateFolder + "/test");
        std::filesystem::remove(privateFolder + "/proxy.txt");
        // Runs after both markers are removed, so the private folder holds just what this row puts
        // there.
        row.prepare();

        // The exported function takes no folder, so the object has to find the private folder on
        // its own, which is what the rows depend on.
        weblog::IWebLog* obj = CreateExportObj();
        ASSERT_NE(nullptr, obj);
        // The result is left unchecked: the test is about where the record arrives.
        obj->SoftDataReport(kFunnelRecord);
        DestroyExportObj(obj);
        EXPECT_EQ(row.atCollect, static_cast<int>(Requests("/collect").size()));
        EXPECT_EQ(row.atTestCollector, static_cast<int>(Requests("/collector").size()));
        EXPECT_EQ(row.atProxy, static_cast<int>(proxy.Requests("").size()));
    }
}

TEST_F(WebLogTest, NewUserGetsAStoredIdentity) {
    weblog::WebLog log(work.path());
    std::string guid, userId;
    ASSERT_EQ(0, log.GetUserIdentity(guid, userId));
    EXPECT_TRUE(std::regex_match(guid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << guid;
    EXPECT_EQ("1001", userId);
    // The base is the simulator's root and not the "/default-user" of the settings, so it was
    // taken from the service address file.
    EXPECT_EQ(server.BaseUrl(), log.UserServiceBase());
    // A missing value turns into an empty text and fails the comparison instead of throwing.
    EXPECT_EQ(guid, os.registry.GetString(platform::Hive::LocalMachine, kIdentityKey, "guid").value_or(""));
    EXPECT_EQ("1001", os.registry.GetString(platform::Hive::LocalMachine, kIdentityKey, "user_id").value_or(""));
    EXPECT_EQ(1u, Requests("/geo/csv").size());
    // A fresh guid is not looked up with the user service; only a stored one is, as the second
    // object shows.
    EXPECT_EQ(0u, Requests("/QueryUser").size());

    // The next object finds it and asks the user service.
    std::string guid2, userId2;
    ASSERT_EQ(0, weblog::WebLog(work.path()).GetUserIdentity(guid2, userId2));
    EXPECT_EQ(guid, guid2);
    // The stored user id is 1001, so 20001 shows that the service's answer goes before the stored
    // one.
    EXPECT_EQ("20001", userId2);
}

TEST_F(WebLogTest, KnownUserAsksTheServiceOfTheAddressFile) {
    struct Row {
        const char* name;
        std::string addressFile;  // canned answer of the service-address file; empty: the built-in one
        std::string queryPath;
        size_t queries;
        std::string userId;
    };
    const Row rows[] = {
        {"address file names the simulator", "", "/QueryUser", 1, "31337"},
        // The default base has no user service here: three GETs fail, a new identity keeps the guid.
        {"address file without http: default base", "under maintenance", "/default-user/QueryUser", 3, "1001"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.Reset();
        Json::Value user;
        user["user_id"] = "31337";
        server.Control("user", user);
        if (!row.addressFile.empty()) {
            Json::Value a;
            a["path"] = "/downloads/service/softwarelog.txt";
            a["body"] = row.addressFile;
            server.Answer(a);
        }
        auto& reg = os.registry;
        ASSERT_TRUE(reg.CreateKey(platform::Hive::LocalMachine, kIdentityKey));
        ASSERT_TRUE(
            reg.SetString(platform::Hive::LocalMachine, kIdentityKey, "guid", "0A1B2C3D-0000-4000-8000-00000000ABCD"));
        ASSERT_TRUE(reg.SetString(platform::Hive::LocalMachine, kIdentityKey, "user_id", "500"));

        weblog::WebLog log(work.path());
        std::string guid, userId;
        ASSERT_EQ(0, log.GetUserIdentity(guid, userId));
        EXPECT_EQ("0A1B2C3D-0000-4000-8000-00000000ABCD", guid);
        EXPECT_EQ(row.userId, userId);
        Json::Value queries = Requests(row.queryPath);
        ASSERT_EQ(row.queries, queries.size());
        EXPECT_EQ(guid, queries[0]["params"]["guid"].asString());
        EXPECT_EQ("zh-cn", queries[0]["headers"]["Accept-Language"].asString());
    }
}

TEST_F(WebLogTest, ServiceAddressFileIsTriedThreeTimes) {
    Json::Value a;
    a["path"] = "/downloads/service/softwarelog.txt";
    // No count is set, so the refusal applies to all the tries and not just to the first.
    a["status"] = 503;
    server.Answer(a);
    weblog::WebLog log(work.path());
    std::string guid, userId;
    // An address file that cannot be read is not an error for the caller: after three tries the
    // default base is used and the identity is still made.
    EXPECT_EQ(0, log.GetUserIdentity(guid, userId));
    EXPECT_EQ(3u, Requests("/downloads/service/softwarelog.txt").size());
    EXPECT_EQ(server.Url("/default-user"), log.UserServiceBase());
}

TEST_F(WebLogTest, DiagnosticLogOnlyWhenTheFolderExists) {
    Json::Value a;
    a["path"] = "/collect";
    a["close"] = true;
    server.Answer(a);
    const std::string logFile = os.folders.exeDir + "/Logs/.log";
    // The order matters: the folder is created in the second round, so the first must come before
    // it.
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "with Logs folder" : "without Logs folder");
        if (folder) std::filesystem::create_directories(os.folders.exeDir + "/Logs");
        // The dropped connection is what gives the log something to write; the result is 52 with
        // or without a log.
        EXPECT_EQ(52, weblog::WebLog(work.path()).SoftDataReport("{}"));
        if (!folder) {
            EXPECT_FALSE(std::filesystem::exists(logFile));
            continue;
        }
        const time_t t = kWallMs / 1000;
        tm local{};
        // The log uses local time, so the expected stamp is converted the same way and the test
        // holds in any time zone.
        localtime_r(&t, &local);
        char stamp[64];
        // tm_year counts from 1900 and tm_mon from 0, and the numbers are not padded: 12:00 on 1
        // June 2024 gives [2024/6/1-12:0:0] in UTC.
        std::snprintf(stamp, sizeof stamp, "[%d/%d/%d-%d:%d:%d] ", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        // The whole file is compared, so the first round must not have left a line and the second
        // exactly one.
        EXPECT_EQ(std::string(stamp) + "Failed to perform request [52]\n", ReadFile(logFile));
    }
}

TEST_F(WebLogTest, NsisOperationLog) {
    EXPECT_EQ(0, weblog::RunNsisLog(5, 101, 2, 8, work.path()));
    Json::Value logs = Requests("/AddUserLog");
    ASSERT_EQ(1u, logs.size());
    EXPECT_EQ(
        "USER_ID=1001&OP_ID=5&SoftWareID=101&RegEmail=&UseTime=0&Location=United%20States&City=Seattle"
        "&OutIP=127.0.0.1&LanguageId=2&Result=&ResultData=&SiteID=8&CurVersion=2.5.0.0&ActivityID=&VersionID=",
        logs[0]["query"].asString());
}

TEST(WebLogExports, EntryPointsAreExportedWithCLinkage) {
    fakes::FakeOs os;  // the object's private folder
    // Looked up by name, as an installer script would.
    for (const char* name : {"CreateExportObj", "DestroyExportObj", "NSISLog"}) {
        SCOPED_TRACE(name);
        // The lookup uses the plain name. With C++ linkage the symbol would carry a mangled name
        // and not be found.
        EXPECT_NE(nullptr, dlsym(RTLD_DEFAULT, name));
    }
    weblog::IWebLog* obj = CreateExportObj();
    ASSERT_NE(nullptr, obj);
    DestroyExportObj(obj);
    // Destroying null is part of the contract: it must do nothing.
    DestroyExportObj(nullptr);
}

TEST(InstallIdentityFile, TheGoldenFileReadsAndIsWrittenTheSame) {
    const std::string text = ReadFile(kGoldenIdentity);
    const auto identity = weblog::ParseInstallIdentity(text);
    ASSERT_TRUE(identity) << text;
    EXPECT_EQ(kGoldenClientId, identity->clientId);
    EXPECT_EQ(kGoldenUid, identity->uid);
    // Reading and writing again must give the same bytes, so the layout of the file is fixed as
    // well as its values.
    EXPECT_EQ(text, weblog::InstallIdentityText(*identity));
}

}  // namespace

TEST(InternetGetTest, ATricklingServerCannotHoldTheSenderPastTheTotalLimit) {
    fakes::FakeOs os;
    sim::SimServer sim;
    sim.AddVirtualFile("/files/slow.bin", 4000, 3);
    Json::Value rate;
    rate["path"] = "/files/slow.bin";
    rate["kind"] = "rate";
    // 4000 bytes at 50 a second would take 80 seconds, against a total limit of 1.5 seconds.
    rate["bytes_per_sec"] = 50;  // fast enough for the low-speed limit, far too slow to finish
    sim.Fault(rate);
    // The tuning is reached through a reference and shared by later calls, so a copy is kept to
    // put back.
    const weblog::InternetGetLimits saved = weblog::InternetGetTuning();
    weblog::InternetGetTuning().totalMs = 1500;
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(weblog::InternetGet(sim.Url("/files/slow.bin"), out), -1);
    // Loose enough for a slow machine, yet far below the 80 seconds of the full transfer, so
    // passing means that the limit ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // Bytes that came before the limit are not handed to the caller.
    EXPECT_TRUE(out.empty());
    // Restored before the last request, which therefore runs under the usual limits, as do later
    // tests.
    weblog::InternetGetTuning() = saved;
    EXPECT_EQ(weblog::InternetGet(sim.Url("/geo/csv"), out), 0) << "a normal answer still arrives";
}

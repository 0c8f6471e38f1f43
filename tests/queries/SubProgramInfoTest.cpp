#include "queries/SubProgramInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "config/ConfigureLabels.h"
#include "fakes/MapLabels.h"
#include "queries/QueryHttp.h"
#include "queries/QueryTestSupport.h"

using namespace queries;

namespace {

TEST(SubProgramInfoTest, RnclidRule) {
    const std::string twenty = "2" + std::string(19, '0');
    struct Row {
        std::string symbol;
        const char* rnclid;
    } rows[] = {
        {twenty, ""},                      // exactly 20 characters
        {twenty + "7", "7"},               // 21 beginning with "2"
        {"1" + std::string(24, '0'), ""},  // 25 beginning with "1"
        {twenty + "abc123", "abc123"},
        {"", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.symbol);
        EXPECT_EQ(GetRnclid(r.symbol), r.rnclid);
    }
    struct Name {
        const char* file;
        const char* symbol;
    } names[] = {
        {"Arbelo_setup_20000000000000000000ab.exe", "20000000000000000000ab"},
        {"Arbelo_2000.tar.gz", "2000.tar"},  // the last "." after the last "_"
        {"online-installer_2000", "2000"},   // no extension on Linux
        {"my.app_2000", "2000"},
        {"online-installer", ""},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.file);
        EXPECT_EQ(SymbolOfFileName(n.file), n.symbol);
    }
}

// The version goes in before the last dot of the address's last part, or at the end when there is
// no dot, so tool.tar.gz with version 3 becomes tool.tar_3.gz.
TEST(SubProgramInfoTest, LocalNamesAndTheirChecks) {
    EXPECT_EQ(SubProgramFileName("https://h.example.com/kit/tool.exe", "1.2"), "tool_1.2.exe");
    EXPECT_EQ(SubProgramFileName("https://h.example.com/kit/tool", "1.2"), "tool_1.2");
    EXPECT_EQ(SubProgramFileName("tool.tar.gz", "3"), "tool.tar_3.gz");
    // A file name must be a single path element, while a folder may have several but must stay
    // relative. Two dots in a row are refused even inside a name such as a..b, and so are control
    // characters; on these both checks agree.
    struct Row {
        const char* name;
        bool file;    // acceptable as a file name
        bool folder;  // acceptable as an install folder
    } rows[] = {
        // clang-format off
        {"tool_1.2.exe", true, true},
        {"Tools/Sub", false, true},
        {"", false, true},  // the install folder itself
        {"../outside", false, false},
        {"a..b", false, false},
        {"/etc", false, false},
        {"\\evil", false, false},
        {"C:\\Windows", false, false},
        {"~root", true, false},
        {"tab\there", false, false},
        {"del\x7f", false, false},
        {"dir\\sub", false, true},
        {".", false, true},  // the folder itself, never a file in it
        // clang-format on
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(IsSafeFileName(r.name), r.file);
        EXPECT_EQ(IsSafeRelativeFolder(r.name), r.folder);
    }
    EXPECT_TRUE(IsSafeFileName(std::string(255, 'a')));
    EXPECT_FALSE(IsSafeFileName(std::string(256, 'a'))) << "longer than a Linux file name may be";
}

class SubProgramQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Toolkit("1");
        env.host.modulePath =
            env.os.folders.exeDir + "/Arbelo_setup_" + std::string("2") + std::string(19, '0') + "rn42.exe";
    }
    void Toolkit(const std::string& flag, const std::string& siteId = "1") {
        fakes::MapLabels labels({{"IsToolkit", flag}, {"Site_id", siteId}, {"ForbidCountries", ""}});
        config::LoadStartupLabels(env.host.config, labels);
    }
    static Json::Value Item(int pid, const std::string& file, const std::string& version, const std::string& dir,
                            const std::string& limit = "") {
        Json::Value item;
        item["pid"] = pid;
        item["parent_pid"] = 100 + pid;
        item["download"] = "{base}/kit/" + file;
        item["file_size"] = "2048";
        item["file_md5"] = "00112233445566778899aabbccddeeff";
        item["launch_name"] = "tool.exe";
        item["install_dir"] = dir;
        item["country_limit"] = limit;
        item["version"] = version;
        return item;
    }
    void Kit(const Json::Value& items) {
        Json::Value answer;
        answer["status"] = 200;
        answer["msg"] = "success";
        answer["data"] = items;
        env.sim.Control("kit", answer);
    }
    std::vector<int> Pids() const {
        std::vector<int> pids;
        for (const auto& r : env.host.SubPrograms().Snapshot().records) pids.push_back(r.pid);
        return pids;
    }

    qtest::SimEnvironment env;
};

TEST_F(SubProgramQueryTest, FillsTheFourListsInAnswerOrder) {
    Json::Value items(Json::arrayValue);
    items.append(Item(1, "tool.exe", "1.2", "Tool"));
    items.append(Item(2, "viewer.exe", "3.0", "Tools/Viewer"));
    Kit(items);
    qtest::LogCapture log;
    EXPECT_EQ(GetSubProgramInfoThreadFunc(env.host), 0);

    const Json::Value req = env.Requests("/kitDownloads");
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0]["query"].asString(), "t=rn42&package_type=2");
    const auto lists = env.host.SubPrograms().Snapshot();
    ASSERT_EQ(lists.records.size(), 2u);
    EXPECT_EQ(lists.urls, (std::vector<std::string>{env.sim.Url("/kit/tool.exe"), env.sim.Url("/kit/viewer.exe")}));
    EXPECT_EQ(lists.files, (std::vector<std::string>{env.host.workFolder + "/tool_1.2.exe",
                                                     env.host.workFolder + "/viewer_3.0.exe"}));
    EXPECT_EQ(lists.folders, (std::vector<std::string>{"Tool", "Tools/Viewer"}));
    const SubProgramRecord& r = lists.records[0];
    EXPECT_EQ(r.pid, 1);
    EXPECT_EQ(r.parentPid, 101);
    EXPECT_EQ(r.downloaded, 0);
    EXPECT_EQ(r.fileSize, "2048");
    EXPECT_EQ(r.fileMd5, "00112233445566778899aabbccddeeff");
    EXPECT_EQ(r.launchName, "tool.exe");
    EXPECT_TRUE(log.Has(" GetSubProgramInfo start"));
    EXPECT_TRUE(log.Has(" GetSubProgramInfo get rnclid success"));
    EXPECT_TRUE(log.Has(" GetSubProgramInfo finish ret: 0, reslength"));
    EXPECT_TRUE(log.Has(" GetSubProgramInfo parse: 1, "));
    EXPECT_TRUE(log.Has(" GetSubProgramInfo ret code: 200, cnt:2"));
    EXPECT_TRUE(log.Has(" GetSubProgramInfo end"));
    EXPECT_FALSE(log.Has(" GetSubProgramInfo the get url is:")) << "only with FullLog";
    EXPECT_EQ(env.Requests("/geo/json").size(), 0u) << "no country limit, no lookup";

    // The first argument is an index, not a pid: 1 marks the second record, whose pid is 2, and 2
    // lies past the end of the two records and is refused.
    EXPECT_TRUE(env.host.SubPrograms().SetDownloaded(1, 1));
    EXPECT_FALSE(env.host.SubPrograms().SetDownloaded(2, 1));
    EXPECT_EQ(env.host.SubPrograms().Snapshot().records[1].downloaded, 1);
}

// Site 93 uses the alternative host, which the settings name localhost with the same port. One
// simulator thus gets both kinds of request, and the Host header tells them apart. The wow64 flag
// selects package_type 2, otherwise 1.
TEST_F(SubProgramQueryTest, AddressFollowsSiteAndSystem) {
    struct Row {
        const char* what;
        bool wow64;
        const char* siteId;
        bool fullLog;
        const char* query;
        const char* hostPrefix;  // the Host header
    } rows[] = {
        {"64-bit", true, "1", false, "t=rn42&package_type=2", "127.0.0.1:"},
        {"32-bit", false, "1", false, "t=rn42&package_type=1", "127.0.0.1:"},
        {"alternative site", true, "93", true, "t=rn42&package_type=2", "localhost:"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        env.sim.ClearRequests();
        env.os.system.wow64 = r.wow64;
        Toolkit("1", r.siteId);
        env.WriteSettings(r.fullLog ? "FullLog=1\n" : "");
        qtest::LogCapture log;
        GetSubProgramInfoThreadFunc(env.host);
        const Json::Value req = env.Requests("/kitDownloads");
        ASSERT_EQ(req.size(), 1u);
        EXPECT_EQ(req[0]["query"].asString(), r.query);
        EXPECT_EQ(req[0]["headers"]["Host"].asString().rfind(r.hostPrefix, 0), 0u) << req[0]["headers"];
        EXPECT_EQ(log.Has(" GetSubProgramInfo the get url is:"), r.fullLog);
    }
}

// The rows fail at different conditions. The first has a usable symbol of 21 characters, so the
// toolkit flag alone stops the query; "2" with nineteen zeros has 20, one too few; 25 ones are
// long enough but begin with the wrong digit.
TEST_F(SubProgramQueryTest, NoRequestWithoutToolkitOrRnclid) {
    struct Row {
        const char* what;
        const char* toolkit;
        std::string file;
        const char* log;
    } rows[] = {
        {"not a tool kit", "0", "Arbelo_setup_" + std::string("2") + std::string(20, '0') + ".exe",
         " GetSubProgramInfo is not toolkit"},
        {"no underscore", "1", "Arbelo-setup.exe", " GetSubProgramInfo get separate fail"},
        {"symbol too short", "1", "Arbelo_" + std::string("2") + std::string(19, '0') + ".exe", " Symbol is empty"},
        {"symbol not beginning with 2", "1", "Arbelo_" + std::string(25, '1') + ".exe", " Symbol is empty"},
        {"no working folder", "1", "", " GetSubProgramInfo no working folder"},
    };
    const std::string workFolder = env.host.workFolder;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Toolkit(r.toolkit);
        // An empty file marks the row without a working folder. It keeps the module path of the
        // row before, whose symbol is unusable, yet the missing folder must still be logged.
        env.host.workFolder = r.file.empty() ? "" : workFolder;
        if (!r.file.empty()) env.host.modulePath = env.os.folders.exeDir + "/" + r.file;
        qtest::LogCapture log;
        EXPECT_EQ(GetSubProgramInfoThreadFunc(env.host), 0);
        EXPECT_TRUE(log.Has(r.log));
    }
    EXPECT_EQ(env.Requests("/kitDownloads").size(), 0u);
    EXPECT_TRUE(env.host.SubPrograms().Empty());
}

TEST_F(SubProgramQueryTest, UnsafeElementsAreRefused) {
    Json::Value items(Json::arrayValue);
    items.append(Item(1, "tool.exe", "1.0", "Tool"));
    items.append(Item(2, "tool.exe", "1.0/../../../escaped", "Tool"));  // "/" and ".." in the file name
    items.append(Item(3, "tool.exe", "1.0", "../../usr/local"));        // leaves the install folder
    items.append(Item(4, "tool.exe", "1.0", "/etc/cron.d"));            // absolute
    items.append(Item(5, "tool.exe", "1.0", "Tool\nEvil"));             // control character
    items.append(Item(6, "tool\\..\\x.exe", "1.0", "Tool"));
    Json::Value launch = Item(7, "tool.exe", "1.0", "Tool");
    launch["launch_name"] = "../../bin/sh";
    items.append(launch);
    Json::Value scheme = Item(8, "tool.exe", "1.0", "Tool");
    scheme["download"] = "file:///etc/shadow";
    items.append(scheme);
    items.append(Item(9, "viewer.exe", "2.0", "Viewer"));
    Kit(items);
    qtest::LogCapture log;
    GetSubProgramInfoThreadFunc(env.host);
    EXPECT_EQ(Pids(), (std::vector<int>{1, 9}));
    EXPECT_EQ(log.Count(" GetSubProgramInfo refused: "), 7u);
    for (const auto& f : env.host.SubPrograms().Snapshot().files)
        EXPECT_EQ(f.rfind(env.host.workFolder + "/", 0), 0u) << f;
}

TEST_F(SubProgramQueryTest, CountryLimits) {
    struct Row {
        const char* what;
        const char* ipCountry;  // geolocation answer
        const char* system;
        bool skipLimit;
        std::vector<int> pids;
        size_t geoRequests;
    } rows[] = {
        {"IP country limited", "CN", "US", false, {1, 3}, 1},
        {"system country limited", "SE", "RU", false, {1, 2}, 1},
        {"SkipLimit", "CN", "RU", true, {1, 2, 3}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        qtest::RecordingHost host;
        host.workFolder = env.host.workFolder;
        host.modulePath = env.host.modulePath;
        fakes::MapLabels labels(std::map<std::string, std::string>{{"IsToolkit", "1"}});
        config::LoadStartupLabels(host.config, labels);
        env.os.locale.region = r.system;
        env.WriteSettings(r.skipLimit ? "SkipLimit=1\n" : "");
        env.sim.ClearRequests();
        Json::Value geo;
        geo["countryCode"] = r.ipCountry;
        env.sim.Control("geo", geo);
        Json::Value items(Json::arrayValue);
        items.append(Item(1, "a.exe", "1", "A"));
        items.append(Item(2, "b.exe", "1", "B", "CN,KP"));  // withheld where the IP is Chinese
        items.append(Item(3, "c.exe", "1", "C", "RU|BY"));  // any separator
        Kit(items);
        GetSubProgramInfoThreadFunc(host);
        std::vector<int> pids;
        for (const auto& rec : host.SubPrograms().Snapshot().records) pids.push_back(rec.pid);
        EXPECT_EQ(pids, r.pids);
        EXPECT_EQ(env.Requests("/geo/json").size(), r.geoRequests) << "the IP country is asked once";
    }
}

// Every failure ends the same way: empty lists and the closing log line. The huge body is the cap
// plus 11 bytes of JSON around it, and a transfer that is cut off leaves length 0, not a partial
// answer. cnt counts the elements received, so four of the wrong kind give cnt:4 and still add
// none.
TEST_F(SubProgramQueryTest, BadAnswersLeaveTheListsEmpty) {
    struct Row {
        const char* what;
        std::string body;
        bool close;
        const char* log;
    } rows[] = {
        {"unreachable", "", true, " GetSubProgramInfo finish ret: 52, reslength0"},
        {"empty", "", false, " GetSubProgramInfo finish ret: 0, reslength0"},
        {"malformed", R"({"status":200,"data":[)", false, " GetSubProgramInfo parse: 0, "},
        {"huge", R"({"data":[)" + std::string(queries::kMaxAnswerBytes, ' ') + "]}", false,
         " GetSubProgramInfo finish ret: 23, reslength0"},  // abandoned once past the cap
        {"data not an array", R"({"status":"ok","msg":5,"data":{"pid":1}})", false,
         " GetSubProgramInfo ret code: 0, cnt:0"},
        {"not an object", R"([1,2,3])", false, " GetSubProgramInfo ret code: 0, cnt:0"},
        {"elements of the wrong kind", R"({"status":200,"data":[7,"x",null,[1]]})", false,
         " GetSubProgramInfo ret code: 200, cnt:4"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        env.host.SubPrograms().Clear();
        env.Answer("/kitDownloads", r.body, 200, 1, 0, r.close);
        qtest::LogCapture log;
        GetSubProgramInfoThreadFunc(env.host);
        EXPECT_TRUE(log.Has(r.log));
        EXPECT_TRUE(log.Has(" GetSubProgramInfo end"));
        EXPECT_TRUE(env.host.SubPrograms().Empty());
    }
}

TEST_F(SubProgramQueryTest, ListsCanBeReadWhileTheQueryAppends) {
    Json::Value items(Json::arrayValue);
    for (int i = 1; i <= 50; ++i) items.append(Item(i, "t" + std::to_string(i) + ".exe", "1", "T" + std::to_string(i)));
    Kit(items);
    std::atomic<bool> done{false};
    std::thread query([&] {
        GetSubProgramInfoThreadFunc(env.host);
        done = true;
    });
    // Every snapshot taken while appends go on is consistent across the four lists.
    bool finished = false;
    while (!finished) {
        // Read before the snapshot: when it is true the query has already appended everything, so
        // the last snapshot checks the finished lists.
        finished = done.load();
        const auto lists = env.host.SubPrograms().Snapshot();
        ASSERT_EQ(lists.urls.size(), lists.records.size());
        ASSERT_EQ(lists.files.size(), lists.records.size());
        ASSERT_EQ(lists.folders.size(), lists.records.size());
        // Equal sizes would not reveal entries out of step, so the folder at each index is
        // compared with the one in its record.
        for (size_t i = 0; i < lists.records.size(); ++i) ASSERT_EQ(lists.folders[i], lists.records[i].installDir);
    }
    query.join();
    EXPECT_EQ(env.host.SubPrograms().Size(), 50u);
}

}  // namespace

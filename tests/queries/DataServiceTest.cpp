#include "queries/DataService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "config/ConfigureLabels.h"
#include "config/Languages.h"
#include "config/TestSettings.h"
#include "fakes/FakeClock.h"
#include "fakes/MapLabels.h"
#include "platform/Os.h"
#include "queries/QueryHttp.h"
#include "queries/QueryTestSupport.h"
#include "queries/WindowMessages.h"

#include "report/Events.h"

namespace codes = report::events::flow_errors;

namespace fs = std::filesystem;
using FuntionImpl::Md5Hex;

namespace {

constexpr const char* kKey = "0123456789abcdef";

TEST(DataServiceTest, Md5IsLowerCaseHex) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(DataServiceTest, OnlyWebAddressesAreKeptForTheWindowToOpen) {
    struct Row {
        const char* url;
        bool kept;
    } rows[] = {
        // clang-format off
        {"https://a.example/privacy", true},
        {"HTTP://a.example/privacy", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"smb://share/x", false},
        {"/privacy", false},  // relative
        // clang-format on
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        Json::Value root;
        std::string errors;
        const std::string u = r.url;
        const std::string body =
            R"([{"lang_code":"fr","urls":[{"field":"p","url":")" + u + R"("},{"field":"tc","url":")" + u + R"("}]}])";
        ASSERT_EQ(queries::CheckAnswer(body, root, errors), queries::AnswerCheck::kUsable);
        const auto links = queries::ParsePrivacyLinks(root);
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links[0].privacy, r.kept ? u : "");
        EXPECT_EQ(links[0].license, r.kept ? u : "");
        EXPECT_EQ(links[0].seen.at(0).refused, !r.kept);

        const std::string banner = R"([{"banner_url":"https://a/1.png","jump_url":")" + u + R"(","sort":1}])";
        ASSERT_EQ(queries::CheckAnswer(banner, root, errors), queries::AnswerCheck::kUsable);
        const auto banners = queries::ParseBanners(root);
        ASSERT_EQ(banners.size(), 1u);
        EXPECT_EQ(banners[0].jumpUrl, r.kept ? u : "");
    }
}

TEST(DataServiceTest, BannerListIsBounded) {
    Json::Value root(Json::arrayValue);
    for (int i = 0; i < 1000; ++i) {
        Json::Value b;
        b["banner_url"] = "https://a/" + std::to_string(i) + ".png";
        b["sort"] = i;
        root.append(b);
    }
    const auto banners = queries::ParseBanners(root);
    ASSERT_EQ(banners.size(), queries::kMaxBanners);
    EXPECT_EQ(banners.back().sort, static_cast<int>(queries::kMaxBanners) - 1) << "the first ones, in order";
}

TEST(DataServiceTest, SignatureDependsOnTheSecond) {
    fakes::FakeOs os;
    fakes::FakeClock clock;
    platform::ScopedService<platform::Clock> useClock(&platform::Services::clock, &clock);
    os.WriteTestSettings(std::string("[Endpoints]\nDataServiceHost=data.example.com\nDataSignKey=") + kKey + "\n");
    FuntionImpl::ReloadTestSettings();
    clock.SetWall(std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'300LL)));
    qtest::LogCapture log;

    const std::string privacy = FuntionImpl::GetPrivacyUrl(12);
    const std::string signedText = "parent_pid=12&timestamp=1700000000";
    EXPECT_EQ(privacy, "https://data.example.com/api/v1/user_privacy_info?" + signedText +
                           "&verify=" + Md5Hex(signedText + kKey));
    EXPECT_TRUE(log.Has(" TCP: parent_pid=12&timestamp=1700000000&verify=" + Md5Hex(signedText + kKey)));
    const std::string banners = FuntionImpl::GetBannerPicUrl(12, LANG_CHINESE);
    const std::string bannerText = "lang_code=zh-cn&parent_pid=12&timestamp=1700000000&type=1";
    EXPECT_EQ(banners,
              "https://data.example.com/api/v1/banners?" + bannerText + "&verify=" + Md5Hex(bannerText + kKey));
    EXPECT_TRUE(
        log.Has(" BAN: lang_code=zh-cn&parent_pid=12&timestamp=1700000000&type=1&verify=" + Md5Hex(bannerText + kKey)));

    clock.Advance(600);  // .900: the same second
    EXPECT_EQ(FuntionImpl::GetPrivacyUrl(12), privacy);
    EXPECT_EQ(FuntionImpl::GetBannerPicUrl(12, LANG_CHINESE), banners);
    clock.Advance(100);  // the next second
    EXPECT_NE(FuntionImpl::GetPrivacyUrl(12), privacy);
    EXPECT_NE(FuntionImpl::GetBannerPicUrl(12, LANG_CHINESE), banners);

    os.WriteTestSettings("[Settings]\nTestEnv=1\n[Endpoints]\nDataServiceTestHost=data-t.example.com\n");
    FuntionImpl::ReloadTestSettings();
    EXPECT_EQ(FuntionImpl::GetPrivacyUrl(12).rfind("https://data-t.example.com/api/v1/user_privacy_info?", 0), 0u);
}

TEST(DataServiceTest, BannerFilesStayInTheWorkingFolder) {
    struct Row {
        const char* url;
        int sort;
        const char* file;
    } rows[] = {
        {"https://h.example.com/b/banner.png", 2, "/w/2.png"},
        {"https://h.example.com/b/banner.JPEG", 1, "/w/1.JPEG"},
        {"https://h.example.com/b/banner.webp", -3, "/w/-3.webp"},
        {"https://h.example.com/b/banner.png?v=2", 1, "/w/1.png"},                // not letters and digits only
        {"https://h.example.com/b/x.png/../../../../etc/passwd", 1, "/w/1.png"},  // "/" and ".."
        {"https://h.example.com/b/x.sh/..\\..\\evil", 4, "/w/4.png"},
        {"https://h.example.com/b/x.abcdefghi", 1, "/w/1.png"},  // too long
        {"https://h.example.com/b/x.", 1, "/w/1.png"},           // nothing after the dot
        {"https://h.example.com/b/image", 1, "/w/1.png"},        // the dot of the host
        {"noextension", 7, "/w/7.png"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        EXPECT_EQ(queries::BannerFilePath("/w", r.sort, r.url), r.file);
    }
}

class DataServiceQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakes::MapLabels labels({{"MainPid", "12"},
                                 {"PrivacyUrl", "https://example.com/privacy"},
                                 {"LicenseUrl", "https://example.com/license"}});
        config::LoadStartupLabels(config, labels);
    }
    std::vector<std::string> WorkFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(env.host.workFolder, ec))
            if (e.path().extension() != ".xml") names.push_back(e.path().filename());  // task files of the engine
        std::sort(names.begin(), names.end());
        return names;
    }
    void ConfigureBanners(const Json::Value& banners) {
        Json::Value cfg;
        cfg["banners"] = banners;
        env.sim.Control("data_service", cfg);
    }
    static Json::Value Banner(const std::string& url, int sort) {
        Json::Value b;
        b["banner_url"] = url;
        b["jump_url"] = "{base}/promo/" + std::to_string(sort);
        b["prompt"] = "Banner \xE2\x98\x85 " + std::to_string(sort);
        b["sort"] = sort;
        return b;
    }
    size_t BannersReadyCount() const {
        size_t n = 0;
        for (const auto& [msg, wParam] : env.host.Posted())
            if (msg == MSG_BANNERS_READY && wParam == 0) ++n;
        return n;
    }

    qtest::SimEnvironment env;
    CConfigure& config = env.host.config;
};

TEST_F(DataServiceQueryTest, PrivacyLinksPerLanguage) {
    EXPECT_EQ(queries::GetCbsPrivacy(env.host), 0);
    const Json::Value req = env.Requests("/api/v1/user_privacy_info");
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0]["params"]["parent_pid"].asString(), "12");
    for (int lang = 0; lang < FuntionImpl::kLanguageCount; ++lang) {
        const std::string code = FuntionImpl::LanguageCodeOf(lang);
        SCOPED_TRACE(code);
        EXPECT_EQ(config.GetPrivacyLink(code), env.sim.Url("/privacy/" + code));
        EXPECT_EQ(config.GetLicenseLink(code), env.sim.Url("/terms/" + code));
    }
    EXPECT_TRUE(qtest::Events().empty());
}

TEST_F(DataServiceQueryTest, PrivacyEntryWithOnlyATermsLink) {
    Json::Value cfg;
    cfg["links"] = Json::Value(Json::objectValue);
    cfg["links"]["de"]["tc"] = "{base}/terms/de-only";
    env.sim.Control("data_service", cfg);
    queries::GetCbsPrivacy(env.host);
    EXPECT_EQ(config.GetLicenseLink("de"), env.sim.Url("/terms/de-only"));
    EXPECT_EQ(config.GetPrivacyLink("de"), "https://example.com/privacy");
    EXPECT_EQ(config.GetLicenseLink("fr"), "https://example.com/license");
    EXPECT_TRUE(qtest::Events().empty()) << "a missing field is no empty link";
}

TEST_F(DataServiceQueryTest, EmptyLinksAndOddAnswers) {
    struct Row {
        const char* what;
        std::string body;
        bool close;                       // every attempt dropped
        std::vector<std::string> events;  // flow errors expected
        const char* frPrivacy;            // expected link of "fr"
        const char* log;                  // a line that must appear
    } rows[] = {
        {"empty links",
         R"([{"lang_code":"fr","urls":[{"field":"p","url":""},{"field":"tc","url":""},{"field":"x","url":""}]}])",
         false,
         {std::string("Other|FlowError|") + codes::kNoPrivacyLink,
          std::string("Other|FlowError|") + codes::kNoLicenceLink},
         "https://example.com/privacy",
         " Get Cbs tcp3: 2, x, 0"},
        {"a later link overwrites an earlier one",
         R"([{"lang_code":"fr","urls":[{"field":"p","url":"https://a/1"},{"field":"p","url":"https://a/2"}]}])",
         false,
         {},
         "https://a/2",
         " Get Cbs tcp3: 1, p, 11"},
        {"wrong types everywhere",
         R"([7, "x", {"lang_code":5,"urls":"no"}, {"lang_code":"fr","urls":[1, {"field":2,"url":3},)"
         R"({"field":"p","url":"https://a/fr"}]}])",
         false,
         {},
         "https://a/fr",
         " Get Cbs tcp3: 2, p, 12"},
        {"error object",
         R"({"code":401,"msg":"verify mismatch"})",
         false,
         {},
         "https://example.com/privacy",
         " Get Cbs tcp fail: {\"code\":401"},
        {"array with a code member",
         R"([{"code":200,"lang_code":"fr","urls":[{"field":"p","url":"https://a"}]}])",
         false,
         {},
         "https://example.com/privacy",
         " Get Cbs tcp fail: "},
        {"code 200 object",
         R"({"code":200,"data":[]})",
         false,
         {},
         "https://example.com/privacy",
         " Get Cbs tcp2: 1, 0"},
        {"malformed", R"([{"lang_code":"fr",)", false, {}, "https://example.com/privacy", " Get Cbs tcp2: 0, "},
        {"deeply nested", std::string(100000, '['), false, {}, "https://example.com/privacy", " Get Cbs tcp2: 0, "},
        // abandoned in the write callback once past the cap: libcurl's write error
        {"huge",
         "[" + std::string(queries::kMaxAnswerBytes, ' ') + "]",
         false,
         {},
         "https://example.com/privacy",
         " Get Cbs tcp1: 2, 23, "},
        {"unreachable", "", true, {}, "https://example.com/privacy", " Get Cbs tcp1: 2, 52, "},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        config.SetLinks("fr", "", "");
        qtest::Usage().Clear();
        env.Answer("/api/v1/user_privacy_info", r.body, 200, 0, 0, r.close);
        qtest::LogCapture log;
        queries::GetCbsPrivacy(env.host);
        EXPECT_EQ(config.GetPrivacyLink("fr"), r.frPrivacy);
        EXPECT_EQ(qtest::Events(), r.events);
        EXPECT_TRUE(log.Has(r.log));
    }
}

TEST_F(DataServiceQueryTest, PrivacyRetriesTwiceAfterFailures) {
    env.Answer("/api/v1/user_privacy_info", "", 200, 2, 0, true);
    qtest::LogCapture log;
    queries::GetCbsPrivacy(env.host);
    EXPECT_EQ(log.Count(" Get Cbs tcp1: "), 3u);
    EXPECT_TRUE(log.Has(" Get Cbs tcp1: 1, 52, "));
    EXPECT_TRUE(log.Has(" Get Cbs tcp1: 2, 0, "));
    EXPECT_EQ(config.GetPrivacyLink("ja"), env.sim.Url("/privacy/ja"));
    EXPECT_EQ(env.Requests("/api/v1/user_privacy_info").size(), 3u);
}

TEST_F(DataServiceQueryTest, WrongSigningKeyYieldsNothing) {
    env.WriteSettings("", {{"DataSignKey", "fedcba9876543210"}});
    qtest::LogCapture log;
    queries::GetCbsPrivacy(env.host);
    queries::GetCbsBanner(env.host);
    EXPECT_TRUE(log.Has(" Get Cbs tcp fail: "));
    EXPECT_TRUE(log.Has(" Get Cbs Ban fail: "));
    EXPECT_EQ(config.GetPrivacyLink("en"), "https://example.com/privacy");
    EXPECT_TRUE(config.GetBanners().empty());
    EXPECT_EQ(BannersReadyCount(), 0u);
}

TEST_F(DataServiceQueryTest, AllBannersLoadedPostsTheMessageOnce) {
    env.host.language = LANG_GERMAN;
    EXPECT_EQ(queries::GetCbsBanner(env.host), 0);
    EXPECT_EQ(env.Requests("/api/v1/banners")[0]["params"]["lang_code"].asString(), "de");
    EXPECT_EQ(BannersReadyCount(), 1u);
    for (int sort = 1; sort <= 3; ++sort) {
        SCOPED_TRACE(sort);
        const BannerRecord b = config.GetBanner(sort);
        EXPECT_EQ(b.bannerUrl, env.sim.Url("/banners/" + std::to_string(sort) + ".png"));
        EXPECT_EQ(b.jumpUrl, env.sim.Url("/promo/" + std::to_string(sort)));
        EXPECT_EQ(b.prompt, "Banner " + std::to_string(sort));
        EXPECT_EQ(b.localPath, env.host.workFolder + "/" + std::to_string(sort) + ".png");
        EXPECT_EQ(b.sort, sort);
    }
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"1.png", "2.png", "3.png"}));
}

TEST_F(DataServiceQueryTest, MissingOrBrokenBannersKeepTheBuiltInImages) {
    env.sim.AddVirtualFile("/files/not-an-image.png", 2048, 3);
    struct Row {
        const char* what;
        Json::Value second;       // replaces the second of three banners
        std::vector<int> stored;  // sort values stored
    } rows[] = {
        {"empty address", Banner("", 2), {1, 3}},
        {"not an image", Banner("{base}/files/not-an-image.png", 2), {1, 3}},
        {"not found", Banner("{base}/banners/missing.gif", 2), {1, 3}},
        {"no http address", Banner("file:///etc/hostname", 2), {1, 3}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        qtest::RecordingHost host;  // a fresh window and configuration per row
        host.workFolder = env.os.folders.temp + "/" + r.what;
        Json::Value list(Json::arrayValue);
        list.append(Banner("{base}/banners/1.png", 1));
        list.append(r.second);
        list.append(Banner("{base}/banners/3.png", 3));
        ConfigureBanners(list);
        queries::GetCbsBanner(host);
        EXPECT_TRUE(host.Posted().empty()) << "posted only when all are loaded";
        std::vector<int> stored;
        for (const auto& [sort, b] : host.config.GetBanners()) stored.push_back(sort);
        EXPECT_EQ(stored, r.stored);
    }
}

// Banners come from the network: a file above the image cache's size limit
// is not even downloaded, and only PNG and JPEG within the pixel limit are
// decoded. A refused banner is skipped; the others still load.
TEST_F(DataServiceQueryTest, OversizedOrForeignBannersAreRefused) {
    // A 1x1 GIF and an SVG text, served as files of the simulator.
    const std::string gif(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00"
        ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
        43);
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="480" height="160">)"
                            R"(<rect width="480" height="160" fill="#36c"/></svg>)";
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"pixel.gif", gif}, {"banner.svg", svg}}) {
        const std::string local = env.os.folders.temp + "/" + name;
        std::ofstream(local, std::ios::binary) << bytes;
        env.sim.AddRealFile("/files/" + name, local);
    }
    struct Row {
        const char* what;
        std::string url;  // of the second of three banners
        std::string log;  // a line that tells why
    } rows[] = {
        // 1400 x 1100 stored without compression: about 4.6 MB
        {"file above the size limit", "{base}/banners/2.png?width=1400&height=1100", " bytes, at most 4194304 allowed"},
        {"gif", "{base}/files/pixel.gif", "/2.gif, neither PNG nor JPEG"},
        {"svg text", "{base}/files/banner.svg", "/2.svg, neither PNG nor JPEG"},
        {"png header claiming 100000 x 100000", "{base}/banners/2.png?claim_width=100000&claim_height=100000",
         "/2.png, 100000 x 100000 pixels, more than 4194304"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        qtest::RecordingHost host;  // a fresh window and configuration per row
        host.workFolder = env.os.folders.temp + "/" + r.what;
        Json::Value list(Json::arrayValue);
        list.append(Banner("{base}/banners/1.png", 1));
        list.append(Banner(r.url, 2));
        list.append(Banner("{base}/banners/3.png", 3));
        ConfigureBanners(list);
        qtest::LogCapture log;
        queries::GetCbsBanner(host);
        EXPECT_TRUE(log.Has(r.log)) << r.log;
        EXPECT_TRUE(log.Has(" Get Cbs Ban 2 Success")) << "the third banner still loads";
        EXPECT_TRUE(host.Posted().empty()) << "posted only when all are loaded";
        std::vector<int> stored;
        for (const auto& [sort, b] : host.config.GetBanners()) stored.push_back(sort);
        EXPECT_EQ(stored, (std::vector<int>{1, 3}));
    }
}

TEST_F(DataServiceQueryTest, BannersNeedAWorkingFolder) {
    env.host.workFolder.clear();
    qtest::LogCapture log;
    queries::GetCbsBanner(env.host);
    EXPECT_EQ(log.Count(" Get Cbs Ban no working folder"), 3u);
    EXPECT_TRUE(config.GetBanners().empty());
    EXPECT_EQ(BannersReadyCount(), 0u);
}

TEST_F(DataServiceQueryTest, HostileBannerAddressesCannotLeaveTheWorkingFolder) {
    Json::Value list(Json::arrayValue);
    auto add = [&](const std::string& url, const Json::Value& sort) {
        Json::Value b = Banner(env.sim.Url(url), 0);
        b["sort"] = sort;
        list.append(b);
    };
    add("/banners/1.png?x=/../../../../escaped", 1);
    add("/banners/2.png#/../../escaped.sh", -2);  // ".sh" is a plain extension
    add("/banners/3.png", "../../escaped");       // not a number: sort 0
    Json::StreamWriterBuilder w;
    env.Answer("/api/v1/banners", Json::writeString(w, list));
    queries::GetCbsBanner(env.host);
    EXPECT_EQ(BannersReadyCount(), 1u);
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"-2.sh", "0.png", "1.png"}));
    // Nothing else appeared next to the working folder.
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(env.os.folders.temp)) beside.push_back(e.path().filename());
    EXPECT_EQ(beside, std::vector<std::string>{"Sample_setup"});
}

}  // namespace

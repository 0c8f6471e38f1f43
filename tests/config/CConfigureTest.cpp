#include "config/CConfigure.h"

#include <gtest/gtest.h>

#include "config/ConfigureLabels.h"
#include "fakes/FakeOs.h"
#include "fakes/MapLabels.h"

TEST(CConfigureTest, IntegerConversionsUseTheLeadingDigits) {
    struct Row {
        const char* text;
        int64_t value;
    } rows[] = {
        {"1033", 1033}, {"", 0},    {"abc", 0}, {"12abc", 12},
        {"  7", 7},     {"-5", -5}, {"+8", 8},  {"99999999999", 2147483647},  // clamped to the 32-bit range
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(CConfigure::ToInt(r.text), static_cast<int>(r.value));
    }
    EXPECT_EQ(CConfigure::ToInt64("5368709120"), 5368709120LL) << "Filesize is 64-bit";
    EXPECT_EQ(CConfigure::ToInt64("x"), 0);
    EXPECT_EQ(CConfigure::ToColor("#FF8BD06B"), 0xFF8BD06Bu);
    EXPECT_EQ(CConfigure::ToColor("ff8bd06b"), 0xFF8BD06Bu) << "the '#' is optional";
    EXPECT_EQ(CConfigure::ToColor("#zz"), 0u);
}

TEST(CConfigureTest, ListsSplitAtEverySeparator) {
    using V = std::vector<std::string>;
    struct Row {
        const char* text;
        char sep;
        V list;
    } rows[] = {
        {"", '#', {}},  // empty text, empty list
        {"en#de", '#', {"en", "de"}},
        {"en##de", '#', {"en", "", "de"}},  // empty piece kept
        {"US,", ',', {"US", ""}},           // trailing separator gives an empty entry
        {",", ',', {"", ""}},
        {"zh-cn", '#', {"zh-cn"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(CConfigure::SplitList(r.text, r.sep), r.list);
    }
}

TEST(CConfigureTest, StartUpLoadReadsItsKeysAndSkipsMissingOnes) {
    fakes::MapLabels labels({{"Downloader_id", "301"},
                             {"Site_id", "12x"},
                             {"Language_id", "1033"},
                             {"Software_name", "Arbelo Picture Reader"},
                             {"Software_id", "77"},
                             {"Extra_download_url", "https://a.example/b/App_setup.exe\r\n"},
                             {"Language_str", "en#zh-cn"},
                             {"ForbidCountries", "KP,"},
                             {"theme_color", "#FF8BD06B"},
                             {"IsToolkit", "1"}});
    CConfigure c;
    c.SetGifDuration(500);
    config::LoadStartupLabels(c, labels);
    EXPECT_EQ(c.GetDownloaderId(), 301);
    EXPECT_EQ(c.Current()->siteId, 12);
    EXPECT_EQ(c.GetSoftwareId(), 0) << "not a start-up key";
    EXPECT_EQ(c.GetGifDuration(), 500) << "missing key keeps the field";
    EXPECT_EQ(c.GetExtraDownloadUrl(), "https://a.example/b/App_setup.exe");
    EXPECT_EQ(c.GetLanguages(), (std::vector<std::string>{"en", "zh-cn"}));
    EXPECT_EQ(c.GetForbidCountries(), (std::vector<std::string>{"KP", ""}));
    EXPECT_TRUE(c.IsForbiddenCountry("KP"));
    EXPECT_FALSE(c.IsForbiddenCountry("kp")) << "exact comparison";
    EXPECT_EQ(c.Current()->themeColor, 0xFF8BD06Bu);
    EXPECT_EQ(c.GetIsToolkit(), 1);
    EXPECT_EQ(c.GetState(), CConfigure::kNoDownloadInfo);
    EXPECT_EQ(c.GetLoadSource(), CConfigure::kLoadedNothing);
    EXPECT_EQ(c.Current()->downloaderType, 3);

    labels.Remove("Language_str");
    config::LoadStartupLabels(c, labels);
    EXPECT_TRUE(c.GetLanguages().empty()) << "lists are cleared even without their key";
}

TEST(CConfigureTest, FallbackLoadResetsThenFillsTheDirectUrls) {
    struct Row {
        const char* name;
        const char* download;
        const char* extra;
        std::vector<std::string> direct;
    } rows[] = {
        {"delivery host skipped",
         "https://dl.corvalight.com/a.exe",
         "https://mirror.example/a.exe",
         {"https://mirror.example/a.exe"}},
        {"cdn host skipped", "https://www.example/a.exe", "http://cdn.example/a.exe", {"https://www.example/a.exe"}},
        {"both direct, in order",
         "https://one.example/a.exe",
         "https://two.example/a.exe",
         {"https://one.example/a.exe", "https://two.example/a.exe"}},
        {"empty ones skipped", "", "", {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fakes::MapLabels labels({{"Downloader_id", "301"},
                                 {"Software_id", "1207"},
                                 {"Download_url", r.download},
                                 {"Extra_download_url", r.extra},
                                 {"Process_name", "Arbelo\r\n"},
                                 {"Filesize", "5368709120"},
                                 {"Md5", "abc"}});
        CConfigure c;
        c.Update([](ConfigureFields& f) {
            f.softwareVersion = "stale";
            f.bannerUrl = "stale";
        });
        EXPECT_EQ(config::LoadFallbackLabels(c, labels), 1);
        EXPECT_EQ(c.GetDirectUrls(), r.direct);
        EXPECT_EQ(c.GetState(), CConfigure::kDownloadInfoPresent);
        EXPECT_EQ(c.GetLoadSource(), CConfigure::kLoadedFromFile);
        EXPECT_EQ(c.Current()->downloaderType, 1);
        EXPECT_EQ(c.GetSoftwareId(), 1207);
        EXPECT_EQ(c.GetFileContentLength(), 5368709120LL);
        EXPECT_EQ(c.GetProcessName(), "Arbelo");
        EXPECT_EQ(c.GetSoftwareVersion(), "") << "reset, and absent from the layout";
        EXPECT_EQ(c.Current()->bannerUrl, "");
    }
}

// Each link is resolved by itself: the one set for the language if it isn't empty, otherwise the
// default from the labels. SetLinks replaces both links of a language at once, so passing "" for
// one drops its earlier value.
TEST(CConfigureTest, LinksFallBackToTheDefaultsPerLink) {
    fakes::MapLabels labels({{"PrivacyUrl", "https://p.example"}, {"LicenseUrl", "https://l.example"}});
    CConfigure c;
    config::LoadStartupLabels(c, labels);
    EXPECT_EQ(c.GetPrivacyLink("de"), "https://p.example");
    c.SetLinks("de", "https://p.example/de", "");
    EXPECT_EQ(c.GetPrivacyLink("de"), "https://p.example/de");
    EXPECT_EQ(c.GetLicenseLink("de"), "https://l.example") << "empty licence link gives the default";
    c.SetLinks("de", "", "https://l.example/de");
    EXPECT_EQ(c.GetPrivacyLink("de"), "https://p.example") << "a later pair replaces the earlier";
    EXPECT_EQ(c.GetLicenseLink("de"), "https://l.example/de");

    c.SetBanner(2, BannerRecord{"u", "j", "p", "/tmp/x.png", 2});
    EXPECT_EQ(c.GetBanner(2).localPath, "/tmp/x.png");
    // Nothing was stored under 3, and the lookup answers with a record whose sort is 0 instead of
    // failing.
    EXPECT_EQ(c.GetBanner(3).sort, 0);
}

TEST(CConfigureTest, BuildGroups) {
    CConfigure c;
    struct Row {
        int id;
        bool jp, extraText;
    } rows[] = {{117, true, false}, {125, true, false}, {121, false, false},
                {67, false, true},  {285, false, true}, {301, false, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        c.Update([&](ConfigureFields& f) { f.downloaderId = r.id; });
        EXPECT_EQ(c.IsJpCodeDownloader(), r.jp);
        EXPECT_EQ(c.IsExtraTextDownloader(), r.extraText);
    }
    c.Update([](ConfigureFields& f) { f.siteId = 93; });
    EXPECT_TRUE(c.IsAltSite());
    c.Update([](ConfigureFields& f) { f.siteId = 94; });
    EXPECT_FALSE(c.IsAltSite());
}

TEST(CConfigureTest, SystemRegionComesFromTheLocale) {
    // The fake is not handed to CConfigure, yet the region comes from it, so it has to be alive
    // whenever GetSystemRegion is called. The second answer shows that the region is read anew on
    // each call.
    fakes::FakeOs os;
    os.locale.region = "SE";
    CConfigure c;
    EXPECT_EQ(c.GetSystemRegion(), "SE");
    os.locale.region = "";
    EXPECT_EQ(c.GetSystemRegion(), "");
}

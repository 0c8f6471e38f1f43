// The configuration as the program sees it: the skin package linked into the
// binary, the main window layout loaded from it, the hidden labels read.
#include <gtest/gtest.h>

#include "config/CConfigure.h"
#include "config/ConfigureLabels.h"
#include "config/EmbeddedSkin.h"
#include "fakes/FakeClock.h"
#include "toolkit/HeadlessWindow.h"
#include "toolkit/HeadlessWindowSystem.h"
#include "toolkit/ZipSkinPackage.h"

namespace {

std::unique_ptr<toolkit::ZipSkinPackage> OpenEmbedded() {
    return toolkit::ZipSkinPackage::Open(config::EmbeddedSkinData(), config::EmbeddedSkinSize());
}

// The shipped main window, loaded on the headless back end.
class ShippedMainWindow : public testing::Test {
protected:
    void SetUp() override {
        package = OpenEmbedded();
        ASSERT_TRUE(package);
        system = std::make_unique<toolkit::HeadlessWindowSystem>(*package, clock);
        window = system->CreateHeadlessWindow("InstallMainWnd.xml", nullptr);
        ASSERT_TRUE(window);
    }
    std::unique_ptr<toolkit::ZipSkinPackage> package;
    fakes::FakeClock clock;
    std::unique_ptr<toolkit::HeadlessWindowSystem> system;
    std::unique_ptr<toolkit::HeadlessWindow> window;
};

}  // namespace

TEST(EmbeddedConfigureTest, EarlyCheckCutsDownloaderIdFromTheRawFile) {
    auto package = OpenEmbedded();
    ASSERT_TRUE(package);
    auto text = package->Read("configure/configure.xml");
    ASSERT_TRUE(text);
    ASSERT_EQ(text->compare(0, 3, "\xEF\xBB\xBF"), 0) << "UTF-8 with byte order mark";
    EXPECT_EQ(config::CutDownloaderId(*text), "301");
}

TEST(EmbeddedConfigureTest, CutDownloaderIdFollowsTheTextSearch) {
    struct Row {
        const char* text;
        const char* id;
    } rows[] = {
        {"<Label name=\"Downloader_id\" text=\"117\" />", "117"},
        {"\xEF\xBB\xBF<Label name=\"Downloader_id\" text=\"\" />", ""},
        {"<Label name=\"Site_id\" text=\"5\" />", ""},            // no key
        {"<Label name=\"Downloader_id\" />", ""},                // no "=" after it
        {"<Label name=\"Downloader_id\" text=\"12", ""},         // no closing quote
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(config::CutDownloaderId(r.text), r.id);
    }
}

TEST_F(ShippedMainWindow, MainWindowLabelsLoadTheShippedProduct) {
    ASSERT_TRUE(window->HasControl("Product_config"));
    EXPECT_FALSE(window->IsVisible("Product_config")) << "the configuration labels are hidden";

    CConfigure c;
    c.LoadFromLayout(*window);
    EXPECT_EQ(c.GetDownloaderId(), 301);
    EXPECT_EQ(c.GetLanguageId(), 1033);
    EXPECT_EQ(c.GetSoftwareName(), "Arbelo Picture Reader");
    EXPECT_EQ(c.GetThemeColor(), 0xFF8BD06Bu);
    EXPECT_EQ(c.GetLanguages(), (std::vector<std::string>{"en", "zh-cn", "de", "fr", "it", "ja", "pt", "es", "ru",
                                                          "ko", "ar", "tr", "zh-tw"}));
    EXPECT_EQ(c.GetNeedStartFlag(), 1);
    EXPECT_FALSE(c.GetDefaultPrivacyUrl().empty());
    EXPECT_EQ(c.GetSoftwareId(), 0) << "comes with the download information";

    EXPECT_EQ(c.LoadFallbackFromLayout(*window), 1);
    EXPECT_EQ(c.GetSoftwareId(), 1207);
    EXPECT_EQ(c.GetSoftwareVersion(), "3.2.1");
    EXPECT_EQ(c.GetFileContentLength(), 48213504);
    // The primary address is on the delivery host, so only the extra one is direct.
    EXPECT_EQ(c.GetDirectUrls(), (std::vector<std::string>{c.GetExtraDownloadUrl()}));
}

TEST_F(ShippedMainWindow, TextReadingFindsWhatTheWindowFinds) {
    const config::Labels fromText = config::ConfigureXmlLabels(*package->Read("configure/configure.xml"));
    for (const auto* keys : {&config::StartupKeys(), &config::FallbackKeys()}) {
        for (const auto& [key, text] : config::ReadLabels(*window, *keys)) {
            SCOPED_TRACE(key);
            ASSERT_TRUE(fromText.count(key));
            EXPECT_EQ(fromText.at(key), text);
        }
    }
    EXPECT_TRUE(config::ConfigureXmlLabels("<VerticalLayout><Label name=\"a\"").empty()) << "not well-formed";
}

TEST(EmbeddedConfigureTest, DamagedPackageIsRefusedCleanly) {
    std::string bytes(config::EmbeddedSkinData(), config::EmbeddedSkinData() + config::EmbeddedSkinSize());
    bytes.resize(bytes.size() / 2);
    EXPECT_EQ(toolkit::ZipSkinPackage::OpenCopy(bytes), nullptr);
    EXPECT_EQ(toolkit::ZipSkinPackage::OpenCopy(""), nullptr);
}

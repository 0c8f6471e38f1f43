// The configuration read from the shipped main window: the skin package
// linked into the binary, the main window layout loaded from it, the hidden
// labels read through the window.
#include "ui/WindowLabels.h"

#include <gtest/gtest.h>

#include "config/CConfigure.h"
#include "config/ConfigureLabels.h"
#include "config/EmbeddedSkin.h"
#include "fakes/FakeClock.h"
#include "toolkit/HeadlessWindow.h"
#include "toolkit/HeadlessWindowSystem.h"
#include "toolkit/LayoutTexts.h"
#include "toolkit/ZipSkinPackage.h"

namespace {

// The shipped main window, loaded on the headless back end.
class ShippedMainWindow : public testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so the tests may use package and
    // window without checking them. The window gets no handler, so the labels are read as the
    // layout sets them.
    void SetUp() override {
        package = toolkit::ZipSkinPackage::Open(config::EmbeddedSkinData(), config::EmbeddedSkinSize());
        ASSERT_TRUE(package);
        system = std::make_unique<toolkit::HeadlessWindowSystem>(*package, clock);
        window = system->CreateHeadlessWindow("InstallMainWnd.xml", nullptr);
        ASSERT_TRUE(window);
    }
    // The order of the members matters: they are destroyed from the last to the first, so the
    // window goes before its system, and the system before the clock and package it was built on.
    std::unique_ptr<toolkit::ZipSkinPackage> package;
    fakes::FakeClock clock;
    std::unique_ptr<toolkit::HeadlessWindowSystem> system;
    std::unique_ptr<toolkit::HeadlessWindow> window;
};

}  // namespace

TEST_F(ShippedMainWindow, MainWindowLabelsLoadTheShippedProduct) {
    ASSERT_TRUE(window->HasControl("Product_config"));
    EXPECT_FALSE(window->IsVisible("Product_config")) << "the configuration labels are hidden";

    CConfigure c;
    config::LoadStartupLabels(c, ui::WindowLabels(*window));
    EXPECT_EQ(c.GetDownloaderId(), 301);
    EXPECT_EQ(c.Current()->languageId, 1033);
    EXPECT_EQ(c.GetSoftwareName(), "Arbelo Picture Reader");
    EXPECT_EQ(c.Current()->themeColor, 0xFF8BD06Bu);
    EXPECT_EQ(c.GetLanguages(), (std::vector<std::string>{"en", "zh-cn", "de", "fr", "it", "ja", "pt", "es", "ru", "ko",
                                                          "ar", "tr", "zh-tw"}));
    EXPECT_EQ(c.GetNeedStartFlag(), 1);
    EXPECT_FALSE(c.Current()->privacyUrl.empty());
    EXPECT_EQ(c.GetSoftwareId(), 0) << "comes with the download information";

    EXPECT_EQ(config::LoadFallbackLabels(c, ui::WindowLabels(*window)), 1);
    EXPECT_EQ(c.GetSoftwareId(), 1207);
    EXPECT_EQ(c.GetSoftwareVersion(), "3.2.1");
    EXPECT_EQ(c.GetFileContentLength(), 48213504);
    // The primary address is on the delivery host, so only the extra one is direct.
    EXPECT_EQ(c.GetDirectUrls(), (std::vector<std::string>{c.GetExtraDownloadUrl()}));
}

TEST_F(ShippedMainWindow, TextReadingFindsWhatTheWindowFinds) {
    const config::Labels fromText =
        toolkit::LayoutTexts(*package->Read("configure/configure.xml"), "configure/configure.xml");
    // Walks the keys that the window delivers, so a key known only to the text reading does not
    // fail the test.
    for (const auto* keys : {&config::StartupKeys(), &config::FallbackKeys()}) {
        for (const auto& [key, text] : config::ReadLabels(ui::WindowLabels(*window), *keys)) {
            SCOPED_TRACE(key);
            // Must be fatal, because at() throws for a missing key.
            ASSERT_TRUE(fromText.count(key));
            EXPECT_EQ(fromText.at(key), text);
        }
    }
    // The cut text already names a label "a", yet the result is empty: a broken layout gives no
    // partial list.
    EXPECT_TRUE(toolkit::LayoutTexts("<VerticalLayout><Label name=\"a\"", "configure/configure.xml").empty())
        << "not well-formed";
}

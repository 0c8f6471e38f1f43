// A language added as one row of the language table: the window's language
// pass works for it from a skin that carries its file.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "config/Languages.h"
#include "toolkit/DirectorySkinPackage.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the line endings, so an edited copy differs from its source only where a text
// was replaced. A file that can't be opened gives an empty string, which the ReplaceOnce that
// follows each read reports as a missing text.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Replaces the one occurrence of `from`; the test fails when it is missing.
void ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    // A failed ASSERT returns from this function only, and only a void function can hold one. That
    // is why the text is changed through the reference and not returned.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

FuntionImpl::LanguageRow WelshRow() {
    return {"cy",           "Welsh",      "Cymraeg", "cym",           {{"cy_GB", 1106}},  "language_welsh.xml",
            "DejaVu Serif", {1400, 1500}, false,     "license_welsh", "product_url_welsh"};
}

// The shipped skin plus what a maker adds for Welsh: its file, its combo
// item, and its code in Language_str. Site 54 is an alternative site.
void MakeWelshSkin(const fs::path& skin, bool altSite) {
    fs::copy(OI_SKIN_DIR, skin, fs::copy_options::recursive);
    // The Welsh file starts as the English one, so a text that is not replaced below stays
    // English.
    std::string welsh = ReadFile(skin / "language/language_english.xml");
    ReplaceOnce(welsh, "name=\"language_english\"", "name=\"language_welsh\"");
    ReplaceOnce(welsh, "text=\"Installation Complete\"", "text=\"Gosodiad wedi'i gwblhau\"");
    // The closing quote is part of the search text, so longer texts that begin with "Install"
    // don't match.
    ReplaceOnce(welsh, "text=\"Install\"", "text=\"Gosod\"");
    WriteFile(skin / "language/language_welsh.xml", welsh);

    std::string setting = ReadFile(skin / "InstallSetting.xml");
    // Putting the closing tag back after the new element makes Welsh the last item of the combo.
    // Its userdata "cy" is what ItemOf looks for.
    ReplaceOnce(setting, "</Combo>",
                "<ListLabelElement text=\" Cymraeg\" tooltip=\"Cymraeg\" userdata=\"cy\" height=\"28\" /></Combo>");
    WriteFile(skin / "InstallSetting.xml", setting);

    std::string configure = ReadFile(skin / "configure/configure.xml");
    // The quote in the search text ties the match to the end of the list, so "#cy" is appended as
    // the last code.
    ReplaceOnce(configure, "#zh-tw\"", "#zh-tw#cy\"");
    if (altSite) ReplaceOnce(configure, "name=\"Site_id\" text=\"1\"", "name=\"Site_id\" text=\"54\"");
    WriteFile(skin / "configure/configure.xml", configure);
}

// Finds the item by its code because the combo holds only the offered languages, so a position
// there is not a row number of the table. Gives -1 for a language that is not offered.
int ItemOf(toolkit::HeadlessWindow& w, const std::string& code) {
    for (int i = 0; i < w.GetChildCount("language_combox"); ++i)
        if (w.GetChildUserData("language_combox", i) == code) return i;
    return -1;
}

// The fixture's window system on the skin folder instead of the shipped zip.
class WelshSkin {
public:
    // Must run before ui.Open(), which builds the window from ui.context. The folder has to be
    // complete before the package opens it, and the context is built again because the fixture's
    // first one was made for the system replaced here. The new system does not get the fixture's
    // idle hook, so queued box answers would not run.
    explicit WelshSkin(uitest::UiFixture& ui, bool altSite = false) {
        MakeWelshSkin(ui.os.root + "/skin", altSite);
        package_ = std::make_unique<toolkit::DirectorySkinPackage>(ui.os.root + "/skin");
        ui.system = std::make_unique<toolkit::HeadlessWindowSystem>(*package_, ui.clock);
        ui.system->SetTimeStepper([&ui](int64_t ms) { ui.clock.Advance(ms); });
        ui.system->SetRealWaitLimit(std::chrono::seconds(60));
        ui.context =
            std::make_unique<ui::UiContext>(ui::UiContext{*ui.system, ui.shell, ui.presenter, uitest::Usage()});
    }

private:
    std::unique_ptr<toolkit::DirectorySkinPackage> package_;
};

TEST(LanguageRow, AppendedLanguageIsSelectedAndApplied) {
    std::vector<FuntionImpl::LanguageRow> rows = FuntionImpl::LanguageTable();
    rows.push_back(WelshRow());
    // The extended table has to be in force before a window opens, since the language is picked
    // during start-up.
    FuntionImpl::ScopedLanguageTableForTest table(rows);
    struct Case {
        int lcid;
        bool altSite;
        const char* code;
        int value;
        const char* finishTitle;
        int licenceHeight;
        int bottomInset;
        const char* font;
    } cases[] = {
        {1106, false, "cy", 20, "Gosodiad wedi'i gwblhau", 1400, 8, "DejaVu Serif"},  // the system language
        {1106, true, "cy", 20, "Gosodiad wedi'i gwblhau", 1500, 8, "DejaVu Serif"},   // the alternative site
        {1031, false, "de", 4, "Installation abgeschlossen", 1485, 8, "Times New Roman"},
        {2052, false, "zh-cn", 2, nullptr, 1095, 16, "Microsoft YaHei"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.altSite ? " alt" : ""));
        uitest::UiFixture ui;
        WelshSkin skin(ui, c.altSite);
        ui.os.locale.languageId = c.lcid;
        auto& main = ui.Open();
        auto& w = ui.Window();
        // Proves that the edited Site_id reached the configuration; the licence height below
        // depends on it.
        ASSERT_EQ(main.Config().IsAltSite(), c.altSite);
        EXPECT_EQ(w.GetChildCount("language_combox"), 14) << "Language_str offers 14 of 21";
        EXPECT_EQ(w.GetSelectedIndex("language_combox"), ItemOf(w, c.code));
        EXPECT_EQ(main.Language(), c.value);
        // A null title skips the check, as in the Chinese row.
        if (c.finishTitle) {
            EXPECT_EQ(w.GetText("label_install_ok"), c.finishTitle);
        }
        // The layout is 170 higher than the row's value: Welsh gives 1400 + 170 = 1570, and 1500 +
        // 170 = 1670 on the alternative site.
        EXPECT_EQ(w.GetFixedHeight("license_text_layout"), c.licenceHeight + 170);
        EXPECT_EQ(w.GetInset("layout_bottom_set").top, c.bottomInset);
        EXPECT_EQ(main.CaptionFont(), c.font);
    }
}

// Starts in English, switches to Welsh and returns, so that texts, language number and licence
// height are shown to follow a choice both ways and not just the start-up language.
TEST(LanguageRow, ChoosingTheAppendedLanguageAndBack) {
    std::vector<FuntionImpl::LanguageRow> rows = FuntionImpl::LanguageTable();
    rows.push_back(WelshRow());
    FuntionImpl::ScopedLanguageTableForTest table(rows);
    uitest::UiFixture ui;
    WelshSkin skin(ui);
    ui.os.locale.languageId = 1033;
    auto& main = ui.Open();
    auto& w = ui.Window();
    EXPECT_EQ(w.GetText("install_btn"), "Install");
    ASSERT_TRUE(w.ChooseItem("language_combox", ItemOf(w, "cy")));
    EXPECT_EQ(main.Language(), 20);
    EXPECT_EQ(w.GetText("install_btn"), "Gosod");
    EXPECT_EQ(w.GetText("label_install_ok"), "Gosodiad wedi'i gwblhau");
    EXPECT_EQ(w.GetFixedHeight("license_text_layout"), 1400 + 170);
    // Going back must undo everything the Welsh row set: the number falls from 20 to 0 and the
    // height from 1570 to 1370 + 170 = 1540.
    ASSERT_TRUE(w.ChooseItem("language_combox", ItemOf(w, "en")));
    EXPECT_EQ(main.Language(), 0);
    EXPECT_EQ(w.GetText("install_btn"), "Install");
    EXPECT_EQ(w.GetFixedHeight("license_text_layout"), 1370 + 170);
}

}  // namespace

// The main window's rules one by one, on the stepped clock.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "install/InstallHost.h"
#include "queries/WindowMessages.h"

namespace fs = std::filesystem;
using uitest::UiFixture;
using Main = ui::InstallUIMainWnd;

namespace {

// Gives the position among the offered items, or -1 when the code was filtered out. The tests use
// the -1 as proof that a language is missing.
int ItemOf(toolkit::HeadlessWindow& w, const std::string& code) {
    for (int i = 0; i < w.GetChildCount("language_combox"); ++i)
        if (w.GetChildUserData("language_combox", i) == code) return i;
    return -1;
}

TEST(MainWnd, LanguagesAreFilteredAndTheSystemLanguageIsSelected) {
    struct Row {
        int lcid;
        const char* code;  // selected item
        const char* finishTitle;
    } rows[] = {
        {1033, "en", "Installation Complete"},
        {1031, "de", "Installation abgeschlossen"},
        {1081, "en", "Installation Complete"},  // Hindi is not offered: item 0
        {4242, "en", "Installation Complete"},  // unknown system language
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lcid);
        UiFixture ui;
        // Set before Open(), because the window reads the system language while it starts.
        ui.os.locale.languageId = row.lcid;
        ui.Open();
        auto& w = ui.Window();
        EXPECT_EQ(w.GetChildCount("language_combox"), 13) << "Language_str offers 13 of 20";
        EXPECT_EQ(ItemOf(w, "hi"), -1);
        // A system language that is not offered, such as 1081, or not known, such as 4242, must
        // fall back to the English item.
        EXPECT_EQ(w.GetSelectedIndex("language_combox"), ItemOf(w, row.code));
        EXPECT_EQ(w.GetText("label_install_ok"), row.finishTitle);
        EXPECT_EQ(w.GetText("extra_text"), "") << "Downloader_id 301 shows no advice";
    }
}

TEST(MainWnd, LanguageSwitchReformatsProgressAndFreeSpace) {
    UiFixture ui;
    auto& main = ui.Open();
    auto& w = ui.Window();
    ui.shell.folder = ui.os.root + "/elsewhere";
    // The product is formed first and in 64 bits, so halving it gives exactly 1.5 GB.
    ui.shell.freeBytes = 3ULL * 1024 * 1024 * 1024 / 2;
    ASSERT_TRUE(w.Click("browser_btn"));
    EXPECT_EQ(w.GetText("space_free"), "Space available : 1.5GB");
    ASSERT_TRUE(w.ChooseItem("language_combox", ItemOf(w, "de")));
    EXPECT_EQ(main.Language(), 4);
    // Only the number is looked for, since it must survive the switch whatever the German wording
    // is. The next check then proves that the text was formatted again.
    EXPECT_NE(w.GetText("space_free").find("1.5"), std::string::npos);
    EXPECT_NE(w.GetText("space_free"), "Space available : 1.5GB") << "German template";
    main.SetProgress(42);
    EXPECT_NE(w.GetText("install_label").find("42%"), std::string::npos);
    EXPECT_EQ(w.GetText("install_label").find("Installing"), std::string::npos) << "German template";
    // 1485 is the German licence height and 170 the fixed addition, 1655 together.
    EXPECT_EQ(w.GetFixedHeight("license_text_layout"), 1485 + 170);
    EXPECT_EQ(w.GetInset("layout_bottom_set").top, 8);
}

// The rows sit on the limits: on main page 1, progress up to 79 is the download, 80 to 90 the
// check and 91 upwards the installation. On main page 0 the inner page decides, and there the
// failure view and the product start select the code.
TEST(MainWnd, CloseCodeFollowsPagesAndProgress) {
    struct Row {
        int mainPage, page, progress;
        bool failShown, started;
        const char* code;
        const char* stage;
    } rows[] = {
        // clang-format off
        {0, 0, 0, false, false, "close01", "BeforeDownload"},
        {1, 0, 79, false, false, "close02", "Downloading"},
        {1, 0, 80, false, false, "close04", "Md5Check"},
        {1, 0, 90, false, false, "close04", "Md5Check"},
        {1, 0, 91, false, false, "close03", "Installing"},
        {0, 1, 0, true, false, "close05", "Installing"},
        {0, 1, 0, false, true, "close07", "Starting"},
        {0, 1, 0, false, false, "close06", "Installing"},
        // clang-format on
    };
    UiFixture ui;
    auto& main = ui.Open();
    auto& w = ui.Window();
    // All rows share one window, so each one sets all five inputs; a value left from the row
    // before would otherwise decide the code.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        w.SelectPage("main_tablayout", row.mainPage);
        w.SelectPage("page_layout", row.page);
        w.SetProgressValue("install_progress", row.progress);
        w.SetVisible("layout_install_fail", row.failShown);
        main.Session().productStartAttempted.store(row.started);
        EXPECT_EQ(main.CloseCode(), std::make_pair(std::string(row.code), std::string(row.stage)));
    }
}

// The symbol is the text after the last '_' up to the next '.' or the end: "a_b.c_d.exe" gives "d"
// and "setup_ab12" gives "ab12". A name without '_' leaves the address as it was.
TEST(MainWnd, PackageLinkCarriesTheProgramSymbol) {
    struct Row {
        const char* file;
        const char* url;
    } rows[] = {
        {"setup_ab12.exe", "https://p/x.exe?rnclid=ab12&package=setup_ab12.exe"},
        {"a_b.c_d.exe", "https://p/x.exe?rnclid=d&package=a_b.c_d.exe"},
        {"online-installer", "https://p/x.exe"},
        {"setup_ab12", "https://p/x.exe?rnclid=ab12&package=setup_ab12"},
    };
    for (const auto& row : rows) EXPECT_EQ(ui::WithTrackingQuery("https://p/x.exe", row.file), row.url) << row.file;
}

TEST(MainWnd, LinksOpenThePolicyAddresses) {
    UiFixture ui;
    auto& main = ui.Open();
    ASSERT_TRUE(ui.PumpUntil([&] { return !main.Config().GetPrivacyLink("en").empty(); }));
    ASSERT_TRUE(ui.Window().ClickLink("license_link", 0));
    ASSERT_TRUE(ui.Window().ClickLink("license_link", 1));
    ASSERT_EQ(ui.shell.opened.size(), 2u);
    EXPECT_EQ(ui.shell.opened[0], main.Config().GetPrivacyLink("en"));
    EXPECT_EQ(ui.shell.opened[1], main.Config().GetLicenseLink("en"));

    main.Session().SetPackageAddress("https://p/pkg.exe");
    ui.Window().SendNotify("link", "text_fail_advice", 0);
    EXPECT_EQ(ui.shell.opened.back(), "https://p/pkg.exe") << "the fake program name has no '_'";
    EXPECT_TRUE(uitest::Usage().HasEvent("8-2.ClickInstallLink", "First"));
}

TEST(MainWnd, LicenceCheckBoxEnablesInstall) {
    UiFixture ui;
    ui.Open();
    auto& w = ui.Window();
    // The box is ticked at the start, so this first click takes the consent away.
    ASSERT_TRUE(w.Click("license_checkbox"));
    EXPECT_FALSE(w.IsEnabled("install_btn"));
    // A disabled button refuses the click and reports it by returning false.
    EXPECT_FALSE(w.Click("install_btn"));
    ASSERT_TRUE(w.Click("license_checkbox"));
    EXPECT_TRUE(w.IsEnabled("install_btn"));
}

TEST(MainWnd, SettingsToggleResizes) {
    UiFixture ui;
    ui.Open();
    auto& w = ui.Window();
    ASSERT_TRUE(w.Click("install_setting"));
    // The panel adds 200: 371 when hidden, 571 when shown. The second click must restore the first
    // height exactly.
    EXPECT_EQ(w.State().height, 571);
    ASSERT_TRUE(w.Click("install_setting"));
    EXPECT_EQ(w.State().height, 371);
}

TEST(MainWnd, ProgressNeverMovesBackwards) {
    UiFixture ui;
    auto& main = ui.Open();
    auto& w = ui.Window();
    // The 20 is dropped as a step back and the second 30 as no change, so the presenter hears only
    // 30 and 45.
    for (int v : {30, 20, 30, 45}) main.PostWindowMessage(MSG_PROGRESS, v);
    // Posted messages wait in the queue until the loop runs, so nothing has changed before this
    // call.
    ui.system->RunPending();
    EXPECT_EQ(w.GetProgressValue("install_progress"), 45);
    EXPECT_EQ(ui.presenter.Progress(), (std::vector<int>{30, 45}));
}

TEST(MainWnd, InstallerTimerPeriodFollowsThePackageSize) {
    UiFixture ui;
    auto& main = ui.Open();
    auto& w = ui.Window();
    std::string folder;
    ASSERT_TRUE(main.Files().GetDownloadFolder(folder));
    // The timer's period is worked out from the size of this file, so it must lie where the window
    // looks for the downloaded package.
    const std::string package = folder + main.Files().GetPackageFileName(true);
    { std::ofstream(package).close(); }
    // The file must exist before it can be resized. Whole-number division cuts 146.2 to 146, which
    // makes the period 584 and not 584.8.
    fs::resize_file(package, 100LL * 1024 * 1024);  // 1462 / 10 * 4 = 584 ms per percent
    main.PostWindowMessage(MSG_INSTALLER_STARTED, 0);
    ui.system->RunPending();
    EXPECT_EQ(w.GetProgressValue("install_progress"), 90);
    // One millisecond short of the period, so that the next step of 1 ms shows the exact moment of
    // the tick.
    ui.Advance(583);
    EXPECT_EQ(w.GetProgressValue("install_progress"), 90);
    ui.Advance(1);
    EXPECT_EQ(w.GetProgressValue("install_progress"), 91);
    // Time for 20 more ticks although 8 are enough to go from 91 to 99, so the limit and not the
    // clock ends the climb.
    ui.Advance(584 * 20);
    EXPECT_EQ(w.GetProgressValue("install_progress"), 99) << "the climb stops before 100";
    EXPECT_FALSE(w.IsTimerRunning(Main::kInstallerTimer));
}

TEST(MainWnd, VerifyClimbStopsAtNinety) {
    UiFixture ui;
    auto& main = ui.Open();
    auto& w = ui.Window();
    main.PostWindowMessage(MSG_VERIFY_STARTED, 0);
    ui.system->RunPending();
    EXPECT_EQ(w.GetProgressValue("install_progress"), 80);
    // After 40 seconds of window time the value must rest at 90, where the installer stage takes
    // over.
    ui.Advance(2000 * 20);
    EXPECT_EQ(w.GetProgressValue("install_progress"), 90);
    EXPECT_FALSE(w.IsTimerRunning(Main::kVerifyTimer));
}

TEST(MainWnd, AutoRunPressesInstallRetryAndConfirm) {
    UiFixture ui("AutoRun=1\n");
    Json::Value f;
    f["path"] = "/arbelo/ArbeloPictureReader_setup.exe";
    f["kind"] = "status";
    f["status"] = 404;
    ui.sim.Fault(f);
    ui.presenter.answerWith = 0;  // nobody answers: timer 777 must
    auto& main = ui.Open();
    auto& w = ui.Window();
    EXPECT_TRUE(w.IsTimerRunning(Main::kAutoInstallTimer));
    ui.Advance(1999);
    EXPECT_EQ(ui.presenter.Views().back(), "welcome");
    ui.Advance(1);
    EXPECT_EQ(ui.presenter.Views().back(), "running") << "timer 666 pressed install";
    // The failure box closes itself after 1000 ms (timer 777), then the
    // failure view arms the retry (timer 888).
    ASSERT_TRUE(ui.PumpUntil([&] { return main.CloseState() == 1; }));
    EXPECT_EQ(ui.presenter.Boxes().back().kind, install::MsgUrlFail);
    EXPECT_TRUE(w.IsTimerRunning(Main::kAutoRetryTimer));
    ui.Advance(1000);
    EXPECT_TRUE(uitest::Usage().HasEvent("8-1.ClickTryAgain", "First"));
    EXPECT_EQ(ui.presenter.Views().back(), "running");
    main.Press("closebtn");
    ui.PumpUntil([&] { return w.IsClosed(); });
}

TEST(MainWnd, MessageBoxKeepsTheWindowRunning) {
    UiFixture ui;
    auto& main = ui.Open();
    auto& w = ui.Window();
    ui.presenter.answerWith = 0;  // the box stays open until answered below
    std::thread worker;
    bool answered = false;
    // While the box is open a worker reports progress; the person answers
    // only once that report has been handled by the box's own loop.
    ui.system->SetIdleHook([&] {
        // Replaces the fixture's own hook. It returns true when it has done something and false
        // when there is nothing to do yet: first it waits for the box, then starts the worker,
        // then waits for the progress to arrive, then answers.
        if (ui.presenter.Boxes().empty() || answered) return false;
        if (!worker.joinable()) {
            worker = std::thread([&] { main.PostWindowMessage(MSG_PROGRESS, 10); });
            return true;
        }
        if (w.GetProgressValue("install_progress") < 10) return false;
        // Set before the answer is given, so that another idle call can't answer the same box
        // twice.
        answered = true;
        ui.presenter.lastAnswer(1);
        return true;
    });
    // Returns only when the box is answered, so the hook above does its work inside this call. The
    // 1 is the button the hook passes on.
    EXPECT_EQ(main.Host().ShowMessageBox(install::MsgInternetFail, true), 1);
    // The thread must be joined before it goes out of scope, since destroying a joinable thread
    // ends the program.
    worker.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(w.GetProgressValue("install_progress"), 10);
    EXPECT_TRUE(w.State().enabled) << "the owner takes input again";
}

}  // namespace

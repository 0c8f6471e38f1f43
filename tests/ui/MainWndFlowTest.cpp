// The main window end to end on the headless back end: the simulator plays
// every service, the signed sample product is the package, its installer
// runs for real.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "download/DownloadTuning.h"
#include "fakes/FakeDisks.h"
#include "install/InstallHost.h"
#include "install/InstallTuning.h"
#include "platform/Disks.h"
#include "platform/Registry.h"
#include "queries/DownloadInfo.h"
#include "queries/WindowMessages.h"

#include "report/Events.h"

namespace codes = report::events::flow_errors;

namespace fs = std::filesystem;
using uitest::UiFixture;

namespace {

// Path of the package on the simulator. Faults are attached to it, and ui.sim.Url() turns it into
// the full address the flow is expected to choose.
constexpr const char* kPackage = "/arbelo/ArbeloPictureReader_setup.exe";

// A drop to 0 counts as a fresh start and is allowed: 40, 0, 10 passes while 40, 30 fails. Lists
// with fewer than two values pass.
bool IsMonotonic(const std::vector<int>& values) {
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i] < values[i - 1] && values[i] != 0) return false;
    return true;
}

TEST(MainWndFlow, InstallsThenStartsTheProduct) {
    UiFixture ui;
    auto& main = ui.Open();
    main.Config().SetGifDuration(0);
    ASSERT_EQ(ui.presenter.Views(), std::vector<std::string>{"welcome"});
    EXPECT_EQ(ui.Window().State().height, 371) << "settings panel hidden at start";

    ASSERT_TRUE(ui.Click("install_btn"));
    EXPECT_EQ(ui.Window().State().height, 360);
    EXPECT_EQ(main.Session().InstallFolder(), ui.InstallRoot() + "/Arbelo Picture Reader");
    // NeedStart_flag is 1: the flow presses "start_app" itself, which closes the window.
    ASSERT_TRUE(ui.PumpUntil([&] { return ui.Window().IsClosed(); }));

    EXPECT_EQ(ui.presenter.Views(), (std::vector<std::string>{"welcome", "running", "finish"}));
    EXPECT_EQ(ui.presenter.Titles().back(), "Installation Complete");
    EXPECT_TRUE(fs::exists(ui.InstalledProduct()));
    EXPECT_TRUE(IsMonotonic(ui.presenter.Progress()));
    EXPECT_GE(ui.presenter.Progress().back(), 90);
    EXPECT_TRUE(main.Session().productStartAttempted.load());
    EXPECT_TRUE(uitest::Usage().HasEvent("7.ProgramLaunch", ""));
    EXPECT_TRUE(uitest::Usage().HasEvent("Close", "close07")) << "closed by the product start";
    // The product was started (it notes every start beside itself).
    EXPECT_TRUE(fs::exists(fs::path(ui.InstalledProduct()).parent_path() / "launches.log") ||
                uitest::Usage().HasEvent("9.StartWindow", "0"));
}

TEST(MainWndFlow, InstallFolderWithQuotesAndBlanksReachesTheInstaller) {
    UiFixture ui;
    auto& main = ui.Open();
    main.Config().SetGifDuration(0);
    // The quotes and blanks are part of the folder name itself, so the path breaks if it is split
    // or unquoted anywhere on its way to the installer.
    const std::string chosen = ui.os.root + "/my \"odd\" folder";
    // Stands in for the person's choice: TestShell returns this folder when the browse button asks
    // for one.
    ui.shell.folder = chosen;
    ASSERT_TRUE(ui.Click("browser_btn"));
    // A browsed folder gets "/Corvalight" added, and the product's own folder goes below that. A
    // typed path, in the next test, gets only the product's folder.
    EXPECT_EQ(ui.Window().GetText("install_file_path_edit"), chosen + "/Corvalight");
    ASSERT_TRUE(ui.Click("install_btn"));
    ASSERT_TRUE(ui.PumpUntil([&] { return ui.Window().IsClosed(); }));
    EXPECT_TRUE(fs::exists(chosen + "/Corvalight/Arbelo Picture Reader/ArbeloPictureReader"));
}

// What the user types into the path box is the folder the installer gets.
TEST(MainWndFlow, TypedInstallFolderReachesTheInstaller) {
    UiFixture ui;
    auto& main = ui.Open();
    main.Config().SetGifDuration(0);
    const std::string typed = ui.os.root + "/typed apps";
    ASSERT_TRUE(ui.Window().Type("install_file_path_edit", typed));
    EXPECT_EQ(main.Session().ChosenPath(), typed);
    ASSERT_TRUE(ui.Click("install_btn"));
    EXPECT_EQ(main.Session().InstallFolder(), typed + "/Arbelo Picture Reader");
    EXPECT_TRUE(uitest::Usage().HasEvent("SetPath", ""));
    ASSERT_TRUE(ui.PumpUntil([&] { return ui.Window().IsClosed(); }));
    EXPECT_TRUE(fs::exists(typed + "/Arbelo Picture Reader/ArbeloPictureReader"));
}

// A folder the flow moves (a pending restart names the product's folder)
// is what the path box shows and what the installer gets.
TEST(MainWndFlow, PathBoxShowsTheFolderTheCheckMovedTo) {
    UiFixture ui;
    ASSERT_TRUE(ui.os.registry.CreateKey(platform::Hive::LocalMachine, platform::kSessionManagerKey));
    // Entries of this list come in pairs of source and target, and an empty target means the
    // source is deleted at the restart. The one pair here names a file inside the product's
    // default folder, which makes that folder unusable for now.
    ASSERT_TRUE(ui.os.registry.SetMultiString(platform::Hive::LocalMachine, platform::kSessionManagerKey,
                                              platform::kPendingRenameValue,
                                              {"\\??\\" + ui.InstallRoot() + "/Arbelo Picture Reader/old.so", ""}));
    auto& main = ui.Open();
    main.Config().SetGifDuration(0);
    ASSERT_TRUE(ui.Click("install_btn"));
    // The replacement is the product's folder with " 1" added, and not a folder below the old one.
    const std::string moved = ui.InstallRoot() + "/Arbelo Picture Reader 1";
    EXPECT_EQ(ui.Window().GetText("install_file_path_edit"), moved);
    EXPECT_EQ(main.Session().ChosenPath(), moved);
    EXPECT_EQ(main.Session().InstallFolder(), moved);
    ASSERT_TRUE(ui.PumpUntil([&] { return ui.Window().IsClosed(); }));
    EXPECT_TRUE(fs::exists(moved + "/ArbeloPictureReader"));
}

// The failure view's link offers the address the flow downloaded from.
TEST(MainWndFlow, AdviceLinkIsTheAddressTheFlowChose) {
    // Short limits make the failing download give up well within the 60 seconds that PumpUntil
    // waits.
    DownloadTuning tuning;
    tuning.noSpeedMs = 1000;
    tuning.segmentConnectTimeoutS = 2;
    tuning.httpGetTimeoutMs = 3000;
    ScopedDownloadTuning shortLimits(tuning);
    UiFixture ui;
    Json::Value fault = sim::FaultJson(kPackage, "status");
    fault["status"] = 404;
    // Set before the click, so that the first request for the package already gets the 404.
    ui.sim.Fault(fault);
    auto& main = ui.Open();
    ASSERT_TRUE(ui.Click("install_btn"));
    // CloseState() turns 1 once the flow has failed and the failure view is up, so it marks the
    // end of the attempt.
    ASSERT_TRUE(ui.PumpUntil([&] { return main.CloseState() == 1; }));
    const std::string chosen = main.Session().PackageAddress();
    EXPECT_EQ(chosen, ui.sim.Url(kPackage));
    ui.Window().SendNotify("link", "text_fail_advice", 0);
    ASSERT_FALSE(ui.shell.opened.empty());
    // Only the beginning is compared, because the opened link may carry a query after the package
    // address.
    EXPECT_EQ(ui.shell.opened.back().substr(0, chosen.size()), chosen);
    EXPECT_EQ(main.AdviceUrl(), ui.shell.opened.back());
}

// Each failure shows its box, then the failure view; a retry starts over and
// afterwards the close button closes without the cancel question.
TEST(MainWndFlow, FailuresShowTheirBoxAndTheFailureView) {
    struct Row {
        const char* name;
        std::function<void(UiFixture&)> breakIt;
        int box;
    } rows[] = {
        {"package missing",
         [](UiFixture& ui) {
             Json::Value f = sim::FaultJson(kPackage, "status");
             f["status"] = 404;
             ui.sim.Fault(f);
         },
         install::MsgUrlFail},
        {"digest and signature wrong",
         [](UiFixture& ui) {
             const std::string bad = ui.os.root + "/tampered.exe";
             fs::copy_file(SAMPLE_PACKAGE_PATH, bad);
             std::fstream f(bad, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(100);
             f.put('\x7f');
             f.close();
             ui.sim.AddRealFile("/arbelo/ArbeloPictureReader_setup.exe", bad);
         },
         install::MsgMd5Fail},
        {"network down", [](UiFixture& ui) { ui.os.network.alive = false; }, install::MsgInternetFail},
        {"no data",
         [](UiFixture& ui) {
             Json::Value f = sim::FaultJson(kPackage, "stall_after");
             f["bytes"] = 0;
             ui.sim.Fault(f);
         },
         install::MsgInternetTimeout},
        {"installer too slow",
         [](UiFixture& ui) {
             install::InstallTuning quick;
             quick.installerWaitStepMs = 1;
             install::SetTuning(quick);
             sim::ServeSamplePackage(ui.sim, SAMPLE_FIXTURE_PACKAGE_PATH);  // the installer that can be slowed
             setenv("SAMPLE_INSTALLER_RUN_MS", "1500", 1);
         },
         install::MsgInstallRunTimeOut},
    };
    DownloadTuning tuning;
    tuning.noSpeedMs = 1000;
    tuning.segmentConnectTimeoutS = 2;
    tuning.segmentTimeoutS = 5;
    tuning.httpGetTimeoutMs = 3000;
    ScopedDownloadTuning shortLimits(tuning);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UiFixture ui;
        row.breakIt(ui);
        auto& main = ui.Open();
        ASSERT_TRUE(ui.Click("install_btn"));
        ASSERT_TRUE(ui.PumpUntil([&] { return main.CloseState() == 1; }));
        ASSERT_FALSE(ui.presenter.Boxes().empty());
        EXPECT_EQ(ui.presenter.Boxes().back().kind, row.box);
        EXPECT_EQ(ui.presenter.Views().back(), "failure");
        EXPECT_TRUE(ui.Window().IsVisible("layout_install_fail"));
        EXPECT_FALSE(ui.Window().IsVisible("layout_install_ok"));
        const bool downloadFailed = row.box >= install::MsgUrlFail && row.box <= install::MsgInternetTimeout;
        EXPECT_EQ(uitest::Usage().HasEvent("8.DownFail", "First"), downloadFailed);

        // The retried run must still run when close is pressed: a package
        // that never comes, on a network that is up again.
        ui.os.network.alive = true;
        unsetenv("SAMPLE_INSTALLER_RUN_MS");
        ui.sim.Reset();
        sim::ServeSamplePackage(ui.sim, SAMPLE_PACKAGE_PATH);
        Json::Value stall = sim::FaultJson(kPackage, "stall_after");
        stall["bytes"] = 0;
        ui.sim.Fault(stall);
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(ui.os.folders.temp, ec); !ec && it != fs::end(it);
             it.increment(ec))
            if (it->path().filename().string().find(".exe") != std::string::npos) fs::remove(it->path(), ec);
        const size_t boxes = ui.presenter.Boxes().size();
        ASSERT_TRUE(ui.Click("retry_btn"));
        EXPECT_TRUE(uitest::Usage().HasEvent("8-1.ClickTryAgain", "First"));
        EXPECT_EQ(ui.presenter.Views().back(), "running");
        main.Press("closebtn");
        ASSERT_TRUE(ui.PumpUntil([&] { return ui.Window().IsClosed(); }));
        EXPECT_EQ(ui.presenter.Boxes().size(), boxes) << "no cancel question after a retry";
        EXPECT_TRUE(uitest::Usage().HasEvent("Close", "close02"));
        install::SetTuning(install::InstallTuning{});
        unsetenv("SAMPLE_INSTALLER_RUN_MS");
    }
}

// An installer that ran and failed gives the failure view, as a failed
// download does, without a box whose text would name another cause.
TEST(MainWndFlow, FailedInstallerShowsTheFailureView) {
    UiFixture ui;
    sim::ServeSamplePackage(ui.sim, SAMPLE_FIXTURE_PACKAGE_PATH);
    setenv("SAMPLE_INSTALLER_EXIT_CODE", "3", 1);
    auto& main = ui.Open();
    ASSERT_TRUE(ui.Click("install_btn"));
    ASSERT_TRUE(ui.PumpUntil([&] { return main.CloseState() == 1; }));
    unsetenv("SAMPLE_INSTALLER_EXIT_CODE");
    EXPECT_EQ(ui.presenter.Views().back(), "failure");
    EXPECT_TRUE(ui.presenter.Boxes().empty());
    EXPECT_TRUE(ui.Window().IsVisible("layout_install_fail"));
    EXPECT_FALSE(fs::exists(ui.InstalledProduct()));
    EXPECT_TRUE(uitest::Usage().HasEvent("FlowError", codes::kInstallerFailed));
    EXPECT_NE(main.Session().FailureCause().find("exit status 3"), std::string::npos);
    main.Press("closebtn");
    ASSERT_TRUE(ui.PumpUntil([&] { return ui.Window().IsClosed(); }));
    EXPECT_TRUE(uitest::Usage().HasEvent("Close", "close05")) << "closed on the failure view";
}

// The no-space box's two figures replace its markers in every language's
// text: the free and the needed space, as the progress line writes sizes.
TEST(MainWndFlow, NoSpaceBoxShowsItsFiguresInEveryLanguage) {
    UiFixture ui;
    fakes::FakeDisks disks;
    disks.SetDrives({{"/", 1536, true, platform::kBusSata}});
    Json::Value down;
    down["path"] = "/queryDownloaderV2";
    down["status"] = 503;
    ui.sim.Answer(down);  // the background query leaves the answer below alone
    auto& main = ui.Open();
    // An answer of the server names the size (only then is the space
    // checked); a late parse by the background query reads the same one.
    main.Config().SetRawAnswer("<Downloader><Filesize>5242880</Filesize></Downloader>");
    ASSERT_EQ(queries::ParseDownloadInfo(main.Config())->state, CConfigure::kDownloadInfoPresent);
    const std::string needed = "5.0 MB";
    for (int language = 0; language < 20; ++language) {
        SCOPED_TRACE(language);
        main.Session().SetLanguage(language);
        ASSERT_TRUE(ui.Click("install_btn"));
        ASSERT_FALSE(ui.presenter.Boxes().empty());
        const ui::MessageBoxInfo box = ui.presenter.Boxes().back();
        EXPECT_EQ(box.kind, install::MsgNoEnoughSpace);
        EXPECT_EQ(box.description.find("**"), std::string::npos) << box.description;
        EXPECT_NE(box.description.find("1.5 KB"), std::string::npos) << box.description;
        EXPECT_NE(box.description.find(needed), std::string::npos) << box.description;
        EXPECT_EQ(ui.presenter.Views().back(), "welcome") << "the start was refused";
    }
}

}  // namespace

// The carousel, the message box, the waiting window and the sheen on the
// stepped clock.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "fakes/FakeOs.h"
#include "fakes/FakeProcesses.h"
#include "install/InstallHost.h"
#include "queries/WindowMessages.h"
#include "support/Eventually.h"
#include "toolkit/Container.h"
#include "ui/CAlientWnd.h"
#include "ui/CustomControls.h"
#include "ui/MessageBoxWnd.h"

#include "report/Events.h"

namespace codes = report::events::flow_errors;

using uitest::UiFixture;

namespace {

// Traces one slide move on the stepped clock. Each step is 650 / 15 = 43 pixels in integer
// division, so 15 steps cover 645 and a sixteenth closes the last 5. A full move therefore takes
// 16 * 20 = 320 ms.
TEST(Carousel, SlidesMoveInSixteenStepsOfTwentyMilliseconds) {
    UiFixture ui;
    auto& main = ui.Open();
    auto& w = ui.Window();
    EXPECT_EQ(w.GetChildCount("hor_option"), 3) << "dots trimmed to the three skin slides";
    auto* slides = w.Find("hor_banner")->AsContainer();
    auto* dots = w.Find("hor_option")->AsContainer();
    ui::CAnimaEx carousel(&main.Banners(), slides, dots);
    carousel.LoadSlides();
    ASSERT_EQ(carousel.Slides().size(), 3u);
    // At rest the container holds just the current slide; the second child exists only while a
    // move runs.
    ASSERT_EQ(slides->ChildCount(), 1);

    carousel.Next();
    ASSERT_TRUE(carousel.IsAnimating());
    EXPECT_EQ(carousel.Direction(), -1) << "a later slide: contents move left";
    EXPECT_EQ(slides->ChildCount(), 2);
    EXPECT_FALSE(dots->IsEnabled()) << "dots ignore the mouse during a move";
    // The request is dropped, not queued: the move ends on slide 1 below, and no further move
    // towards slide 2 follows.
    carousel.GoTo(2);
    EXPECT_EQ(slides->ChildCount(), 2) << "no second move while one runs";
    ui.Advance(20);
    EXPECT_EQ(slides->ChildAt(0)->Rectangle().left, -43) << "one step of 650 / 15";
    // Fourteen more steps after the first make fifteen, the last moment at which the move is still
    // unfinished.
    ui.Advance(20 * 14);
    EXPECT_TRUE(carousel.IsAnimating()) << "15 steps of 43 leave 5 pixels";
    ui.Advance(20);
    EXPECT_FALSE(carousel.IsAnimating());
    EXPECT_EQ(carousel.Current(), 1);
    EXPECT_EQ(slides->ChildCount(), 1);
    // The dots must be enabled again at the end, or the user could not pick a slide after the
    // first move.
    EXPECT_TRUE(dots->IsEnabled());
    EXPECT_TRUE(dynamic_cast<toolkit::Option*>(dots->ChildAt(1))->IsSelected());
    EXPECT_FALSE(dynamic_cast<toolkit::Option*>(dots->ChildAt(0))->IsSelected());

    carousel.GoTo(0);
    EXPECT_EQ(carousel.Direction(), 1) << "an earlier slide: contents move right";
    ui.Advance(20 * 16);
    EXPECT_EQ(carousel.Current(), 0);
    carousel.GoTo(2);
    ui.Advance(20 * 16);
    // Starts from slide 2, the last of three, so the index has to wrap to 0.
    carousel.Next();
    ui.Advance(20 * 16);
    EXPECT_EQ(carousel.Current(), 0) << "Next on the last slide moves forwards onto slide 0";
}

// Opens a message box of each listed kind, presses one of its controls from inside the modal loop
// and checks the result, the text, the second button and whether the downloaded package survives.
// The close button has no fixed meaning: it gives 1 like "yes" for kind 2, but 2 for kinds 7 and
// 14.
TEST(MessageBox, KindsTextsButtonsAndResults) {
    struct Row {
        int kind;
        const char* button;
        int result;
        bool clearsPackage;
        bool secondShown;
        const char* description;
    } rows[] = {
        {2, "btn_yes", 1, false, true, "Are you sure to cancel installation?"},
        {2, "closebtn", 1, false, true, "Are you sure to cancel installation?"},
        {2, "btn_no", 2, false, true, "Are you sure to cancel installation?"},
        {6, "btn_yes", 1, true, false, "It takes more time than expected"},
        {7, "closebtn", 2, true, false, "Failed to verify MD5, please install it again"},
        {8, "btn_yes", 1, false, false, "Failed to connect to the server"},
        {11, "btn_yes", 1, false, false, "Insufficient local disk space"},
        {14, "closebtn", 2, false, false, "Sorry, does not provide service in your current region"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.kind) + " " + row.button);
        UiFixture ui;
        auto& main = ui.Open();
        ui.presenter.answerWith = 0;
        // The package name carries the answered version: wait for the answer
        // so the name cannot change between here and the deletion.
        // The query posts nothing when it is done, so this is a bounded wait.
        ASSERT_TRUE(support::Eventually([&] { return main.Config().GetSoftwareVersion() == "3.2.1"; }));
        std::string folder;
        ASSERT_TRUE(main.Files().GetDownloadFolder(folder));
        // The two parts are joined without a separator, so the folder string has to end with one.
        const std::string package = folder + main.Files().GetPackageFileName(true);
        // The file must exist beforehand, or the deletion check would pass for a box that deletes
        // nothing.
        std::ofstream(package) << "x";
        // Doubles as the marker that the press is still due. The idle hook sets it to null after
        // pressing, so later idle calls do nothing.
        ui::MessageBoxWnd* open = nullptr;
        std::unique_ptr<ui::MessageBoxWnd> box = std::make_unique<ui::MessageBoxWnd>(*ui.context, row.kind, 0);
        open = box.get();
        // The person presses the row's control once the box is up.
        ui.system->SetIdleHook([&] {
            // Waits until the presenter has recorded the box, so the press cannot come before the
            // box is shown.
            if (ui.presenter.Boxes().empty() || open == nullptr) return false;
            toolkit::Notification n;
            n.type = "click";
            n.sender = row.button;
            // Hands the notification straight to the box, so the row tests its reaction to a
            // control's name and not the mouse handling.
            open->OnNotify(n);
            open = nullptr;
            return true;
        });
        // Blocks in the modal loop, so the press has to come from the idle hook set above.
        EXPECT_EQ(box->DoModal(main.GetWindow()), row.result);
        ASSERT_EQ(ui.presenter.Boxes().size(), 1u);
        const auto info = ui.presenter.Boxes()[0];
        EXPECT_NE(info.description.find(row.description), std::string::npos) << info.description;
        EXPECT_EQ(info.secondButtonShown, row.secondShown);
        // Lets messages the box has posted be handled before the disk is checked.
        ui.system->RunPending();
        // Works in both directions: kinds 6 and 7 must delete the package, and the others must
        // leave it in place.
        EXPECT_EQ(!std::filesystem::exists(package), row.clearsPackage) << "MSG_CLEAR_PACKAGE deletes the package";
        if (row.kind == 2 && row.result == 2) {
            EXPECT_FALSE(ui.Window().State().shown) << "Cancel hides the owner";
        }
    }
}

// Runs the waiting window to its end and checks that it stays up for the requested time and starts
// the product exactly once.
TEST(WaitingWindow, AnimatesUntilTheProductHadItsTime) {
    UiFixture ui;
    ui.Open();
    fakes::FakeProcesses processes;
    // The launch thread's wait runs on the window clock.
    platform::ScopedService<platform::Clock> windowClock(&platform::Services::clock, &ui.clock);
    fakes::TempDir product;
    // Gives the product folder a file under the name that the main command launches.
    std::ofstream(product.path() + "/ArbeloPictureReader") << "x";
    install::WaitingWindowRequest request;
    request.adminFlag = 1;
    request.installFolder = product.path();
    // The path is quoted in the command, yet the launch recorded below must name the file without
    // quotes.
    request.mainCommand = "\"" + product.path() + "/ArbeloPictureReader\"";
    request.gifDuration = 1;
    request.softwareVersion = "1.0.0.0";
    // The counter is static and keeps its value between windows, so only the difference counts.
    const int frames = ui::CAlientWnd::FrameCounter();
    ui::CAlientWnd waiting(*ui.context, request);
    // The launch thread sleeps on the fake clock; the loop advances it
    // through the 50 ms frame timer until the thread's close arrives.
    EXPECT_EQ(waiting.ShowModal(), 0);
    // One second of 50 ms frames is 1000 / 50 = 20. The check is a lower bound, since the thread's
    // close may arrive a few frames later.
    EXPECT_GE(ui::CAlientWnd::FrameCounter() - frames, 20) << "1 s of 50 ms frames";
    ASSERT_EQ(processes.Detached().size(), 1u);
    EXPECT_EQ(processes.Detached()[0].file, product.path() + "/ArbeloPictureReader");
    // At most three parts of a version are kept: "1.2.3.4.5" becomes "1.2.3", while "2.5" stays as
    // it is.
    EXPECT_EQ(ui::CAlientWnd::VersionText("1.0.0.0"), "1.0.0");
    EXPECT_EQ(ui::CAlientWnd::VersionText("2.5"), "2.5");
    EXPECT_EQ(ui::CAlientWnd::VersionText("1.2.3.4.5"), "1.2.3");
}

TEST(WaitingWindow, FailedLaunchTellsTheUser) {
    UiFixture ui;
    ui.Open();
    fakes::FakeProcesses processes;
    processes.detachedError = 2;
    fakes::TempDir product;
    std::ofstream(product.path() + "/ArbeloPictureReader") << "x";
    install::WaitingWindowRequest request;
    request.adminFlag = 1;
    request.installFolder = product.path();
    request.mainCommand = "\"" + product.path() + "/ArbeloPictureReader\"";
    request.gifDuration = 5;
    ui::CAlientWnd waiting(*ui.context, request);
    waiting.ShowModal();
    ASSERT_FALSE(ui.presenter.Boxes().empty());
    EXPECT_EQ(ui.presenter.Boxes().back().kind, install::MsgClickShortcutToLaunch);
    bool flowError = false;
    for (const auto& c : uitest::Usage().Calls()) flowError |= c.label == codes::kProductStartFailed;
    EXPECT_TRUE(flowError);
}

// Calls PaintSheen directly instead of rendering, which lets the test check the returned
// rectangles and the timer without looking at pixels.
TEST(ProgressSheen, SweepsThroughTheFilledPart) {
    UiFixture ui;
    ui.Open();
    auto* bar = dynamic_cast<ui::CProgressExUI*>(ui.Window().Find("install_progress"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->SheenImagePath(), "skin\\bar.png");
    EXPECT_EQ(bar->PaintSheen(60, 6, 650, 6, 100).sourceWidth, 0) << "nothing at the minimum";
    bar->SetValue(50);
    auto draw = bar->PaintSheen(60, 6, 650, 6, 100);
    // The first draw starts at the left edge with the 60 by 6 size given as the first two
    // arguments.
    EXPECT_EQ(draw.dest, (ui::SheenRect{0, 0, 60, 6}));
    EXPECT_TRUE(ui.Window().IsTimerRunning(ui::CProgressExUI::kSheenTimer, bar));
    ui.Advance(100);
    EXPECT_EQ(bar->Sheen().left, 10) << "50 % moves 10 pixels a tick";
    // Changing the value alters the step but not the position: the sweep goes on from 10 and
    // reaches 11 after one tick.
    bar->SetValue(5);
    ui.Advance(100);
    EXPECT_EQ(bar->Sheen().left, 11) << "5 % moves 1 pixel";
    bar->SetValue(100);
    // The full bar is painted once more before the checks, which then expect an empty rectangle
    // and a stopped timer.
    bar->PaintSheen(60, 6, 650, 6, 100);
    EXPECT_EQ(bar->Sheen(), ui::SheenRect{});
    EXPECT_FALSE(ui.Window().IsTimerRunning(ui::CProgressExUI::kSheenTimer, bar));
}

}  // namespace

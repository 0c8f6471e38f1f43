/*
 * Runs the program's main installer window without a screen, built from the skin package and the
 * program's own control classes. Two ways of changing it are kept apart: the WindowView setters
 * used by program code change controls silently, while Click, ClickLink and ChooseItem act as the
 * user and report to the handler. The user actions return whether they reached their target, which
 * depends on page, visibility and enabled state. The fixture builds a fresh window per test, and
 * its clock never moves, so expected events can use the current time.
 */
#include <gtest/gtest.h>

#include "ProgramControls.h"
#include "RecordingHandler.h"
#include "SkinFixtures.h"
#include "fakes/FakeClock.h"
#include "toolkit/Button.h"
#include "toolkit/Container.h"
#include "toolkit/Label.h"
#include "toolkit/HeadlessWindow.h"
#include "toolkit/HeadlessWindowSystem.h"
#include "toolkit/ZipSkinPackage.h"

namespace toolkit {
namespace {

using toolkit_test::RecordingHandler;
using Event = RecordingHandler::Event;

// Construction order matters here: the package and clock must exist before the window system, and
// the window is declared last so that it is destroyed first.
class HeadlessMainWindow : public ::testing::Test {
protected:
    HeadlessMainWindow()
        : package_(ZipSkinPackage::OpenCopy(toolkit_test::ShippedSkinZip())),
          system_(*package_, clock_, toolkit_test::ProgramFactory()), handler_(&clock_) {
        window_ = system_.CreateHeadlessWindow("InstallMainWnd.xml", &handler_);
    }
    void SetUp() override { ASSERT_NE(window_, nullptr); }

    fakes::FakeClock clock_;
    std::unique_ptr<ZipSkinPackage> package_;
    HeadlessWindowSystem system_;
    RecordingHandler handler_;
    std::unique_ptr<HeadlessWindow> window_;
};

TEST_F(HeadlessMainWindow, ViewOperations) {
    // The test works through the interface type to show that these operations do not depend on the
    // headless class.
    WindowView& view = *window_;
    EXPECT_TRUE(view.HasControl("install_btn"));
    EXPECT_FALSE(view.HasControl("finish_btn"));

    view.SetText("install_label", "{f 4}Installing{/f}");
    // The markup comes back exactly as set and is not reduced to its visible text.
    EXPECT_EQ(view.GetText("install_label"), "{f 4}Installing{/f}");
    EXPECT_EQ(view.GetText("Downloader_id"), "42");  // configuration labels are plain controls

    EXPECT_TRUE(view.IsVisible("layout_install_ok"));
    EXPECT_FALSE(view.IsVisible("layout_install_fail"));
    view.SetVisible("layout_install_ok", false);
    view.SetVisible("layout_install_fail", true);
    EXPECT_FALSE(view.IsVisible("layout_install_ok"));
    EXPECT_TRUE(view.IsVisible("layout_install_fail"));

    view.SetEnabled("install_btn", false);
    EXPECT_FALSE(view.IsEnabled("install_btn"));

    struct PageRow {
        const char* tab;
        int select;
        int expected;
    } pages[] = {
        // clang-format off
        {"main_tablayout", 1, 1},
        {"main_tablayout", 3, 1},   // out of range: unchanged
        {"main_tablayout", -1, 1},
        {"page_layout", 1, 1},
        {"set_layout", 0, 0},
        {"install_btn", 1, -1},     // not a tab layout
        // clang-format on
    };
    // The rows build on each other: the first selects page 1, and the two invalid indexes must
    // leave it there.
    for (const auto& row : pages) {
        SCOPED_TRACE(std::string(row.tab) + " " + std::to_string(row.select));
        view.SelectPage(row.tab, row.select);
        EXPECT_EQ(view.GetSelectedPage(row.tab), row.expected);
    }

    struct ProgressRow {
        int set, expected;
    } progress[] = {{0, 0}, {42, 42}, {100, 100}, {150, 100}, {-5, 0}};
    // Values are clamped to the bar's range of 0 to 100, unlike page indexes, which are ignored
    // when out of range.
    for (const auto& row : progress) {
        SCOPED_TRACE(row.set);
        view.SetProgressValue("install_progress", row.set);
        EXPECT_EQ(view.GetProgressValue("install_progress"), row.expected);
    }

    EXPECT_TRUE(view.IsSelected("license_checkbox"));
    view.SetSelected("license_checkbox", false);
    EXPECT_FALSE(view.IsSelected("license_checkbox"));
    // The group name ties the dots together as alternatives; an option without one reports an
    // empty string and toggles alone.
    EXPECT_EQ(view.GetGroup("anima_option_1"), "image_play_option");
    EXPECT_EQ(view.GetGroup("install_setting"), "");

    EXPECT_EQ(view.GetFixedHeight("license_text_layout"), 1590);
    view.SetFixedHeight("license_text_layout", 1370 + 170);
    EXPECT_EQ(view.GetFixedHeight("license_text_layout"), 1540);

    WindowView::Rect inset = view.GetInset("layout_bottom_set");
    EXPECT_EQ(inset.top, 8);
    view.SetInset("layout_bottom_set", {0, 16, 0, 16});
    inset = view.GetInset("layout_bottom_set");
    EXPECT_EQ(inset.left, 0);
    EXPECT_EQ(inset.top, 16);
    EXPECT_EQ(inset.right, 0);
    EXPECT_EQ(inset.bottom, 16);
    // The inset set through the view is also visible as an attribute, in the order left, top,
    // right, bottom.
    EXPECT_EQ(window_->Find("layout_bottom_set")->GetAttribute("inset"), "0,16,0,16");

    EXPECT_TRUE(handler_.events.empty());  // setters raise no notifications
}

TEST_F(HeadlessMainWindow, ContainersAndLists) {
    WindowView& view = *window_;
    EXPECT_EQ(view.GetChildCount("hor_option"), 5);
    EXPECT_EQ(view.GetChildName("hor_option", 4), "anima_option_5");
    EXPECT_EQ(view.GetChildName("hor_option", 5), "");
    // Removing from the end keeps the remaining indexes valid. Counting upwards, removing 3 would
    // shift the last child from 4 to 3, and removing 4 would then do nothing.
    for (int i = 4; i >= 3; --i) view.RemoveChildAt("hor_option", i);
    EXPECT_EQ(view.GetChildCount("hor_option"), 3);
    view.RemoveChildAt("hor_option", 7);
    EXPECT_EQ(view.GetChildCount("hor_option"), 3);

    EXPECT_EQ(view.GetChildCount("language_combox"), 20);
    EXPECT_EQ(view.GetChildUserData("language_combox", 2), "zh-cn");
    EXPECT_EQ(view.GetSelectedIndex("language_combox"), 0);
    view.SelectItem("language_combox", 11);
    EXPECT_EQ(view.GetSelectedIndex("language_combox"), 11);
    view.SelectItem("language_combox", 20);  // out of range: unchanged
    EXPECT_EQ(view.GetSelectedIndex("language_combox"), 11);
    view.RemoveChildAt("language_combox", 11);  // the selected item goes
    // Removing the selected item clears the selection; it does not pass to the item that moves
    // into its place.
    EXPECT_EQ(view.GetSelectedIndex("language_combox"), -1);
    EXPECT_EQ(view.GetChildCount("language_combox"), 19);
    view.RemoveChildAt("language_combox", 0);
    // Later items move up by one, so the language that was second is now at index 0.
    EXPECT_EQ(view.GetChildUserData("language_combox", 0), "ja");
    EXPECT_EQ(view.GetUserData("language_combox"), "");

    // Selecting a dot of the group clears the others, silently.
    view.SetSelected("anima_option_3", true);
    EXPECT_TRUE(view.IsSelected("anima_option_3"));
    EXPECT_FALSE(view.IsSelected("anima_option_1"));
    EXPECT_TRUE(handler_.events.empty());
}

TEST_F(HeadlessMainWindow, AbsentControlsAreNoOps) {
    WindowView& view = *window_;
    // Layouts may lack a control, so callers can use a name without checking it first. Setters do
    // nothing, and getters give a neutral value: empty text, false, 0, or -1 for a selection.
    const std::string none = "no_such_control";
    view.SetText(none, "x");
    view.SetVisible(none, true);
    view.SetEnabled(none, true);
    view.SelectPage(none, 1);
    view.SetProgressValue(none, 5);
    view.SetSelected(none, true);
    view.RemoveChildAt(none, 0);
    view.SelectItem(none, 0);
    view.SetFixedHeight(none, 3);
    view.SetInset(none, {1, 2, 3, 4});
    EXPECT_EQ(view.GetText(none), "");
    EXPECT_FALSE(view.IsVisible(none));
    EXPECT_FALSE(view.IsEnabled(none));
    EXPECT_EQ(view.GetSelectedPage(none), -1);
    EXPECT_EQ(view.GetProgressValue(none), 0);
    EXPECT_FALSE(view.IsSelected(none));
    EXPECT_EQ(view.GetGroup(none), "");
    EXPECT_EQ(view.GetChildCount(none), 0);
    EXPECT_EQ(view.GetChildName(none, 0), "");
    EXPECT_EQ(view.GetChildUserData(none, 0), "");
    EXPECT_EQ(view.GetUserData(none), "");
    EXPECT_EQ(view.GetSelectedIndex(none), -1);
    EXPECT_EQ(view.GetFixedHeight(none), 0);
    WindowView::Rect inset = view.GetInset(none);
    EXPECT_EQ(inset.left + inset.top + inset.right + inset.bottom, 0);
    // User actions on a missing control report false, so a test script can tell that nothing was
    // clicked.
    EXPECT_FALSE(window_->Click(none));
    EXPECT_FALSE(window_->ClickLink(none, 0));
    EXPECT_FALSE(window_->ChooseItem(none, 0));
}

TEST(HeadlessMainWindowWithoutConfiguration, StillLoads) {
    fakes::FakeClock clock;
    // Passing false builds the skin without its configuration part, which is why this test cannot
    // use the fixture.
    auto package = ZipSkinPackage::OpenCopy(toolkit_test::ShippedSkinZip(false));
    ASSERT_NE(package, nullptr);
    HeadlessWindowSystem system(*package, clock, toolkit_test::ProgramFactory());
    // A null handler is accepted, so a window can be inspected without anyone listening.
    auto window = system.CreateHeadlessWindow("InstallMainWnd.xml", nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->HasControl("install_btn"));
    EXPECT_FALSE(window->HasControl("Product_config"));
    EXPECT_EQ(window->GetChildCount("root_layout"), 1);
    // An unknown layout name gives a null window, which callers have to check for.
    EXPECT_EQ(system.CreateHeadlessWindow("NoSuchWindow.xml", nullptr), nullptr);
}

TEST_F(HeadlessMainWindow, FontsAddedAtRunTime) {
    FontSpec caption;
    caption.face = "Meiryo UI";
    caption.size = 14;
    int id = window_->AddFont(caption);
    // Ids in the table run from 0 to 27, so the first new font gets 28.
    EXPECT_EQ(id, 28);                         // after the 28 fonts of the font table
    EXPECT_EQ(window_->AddFont(caption), id);  // identical: reused
    // Changing one property makes it a different font, but the lookup also covers the table, so an
    // existing entry is returned and nothing is added.
    caption.bold = true;
    EXPECT_EQ(window_->AddFont(caption), 26);  // the table's own bold Meiryo UI 14
    EXPECT_EQ(window_->Document().FindFont(id)->face, "Meiryo UI");
}

TEST_F(HeadlessMainWindow, ControlsMadeAtRunTimeJoinTheWindow) {
    auto* banner = window_->Find("hor_banner")->AsContainer();
    // Emptying the banner first makes the child count of 1 below prove that one slide was added.
    banner->RemoveAll();
    auto slide = std::make_unique<VerticalLayout>();
    slide->SetFixedWidth(650);
    slide->SetBkImage("skin\\anima\\2.png");
    auto label = std::make_unique<Label>();
    label->SetAttribute("name", "animatext");
    // The label joins the slide before the slide belongs to a window, so attaching the slide later
    // has to reach its children too.
    slide->Add(std::move(label));
    // Ownership moves to the banner, so from here the slide is reached through the returned
    // pointer.
    Control* added = banner->AddAt(std::move(slide), 0);
    // A slide 650 wide placed from -650 to 0 lies just left of the visible area; the position is
    // kept as given, negative values included.
    added->SetRectangle({-650, 0, 0, 300});
    EXPECT_EQ(added->GetWindow(), window_.get());
    EXPECT_EQ(window_->Find("animatext")->GetWindow(), window_.get());
    EXPECT_EQ(window_->GetChildCount("hor_banner"), 1);
    EXPECT_EQ(added->Rectangle(), (Rect{-650, 0, 0, 300}));
}

TEST_F(HeadlessMainWindow, WindowCommandsAreRecorded) {
    // State returns a snapshot, so it is fetched again after the commands below.
    WindowState s = window_->State();
    EXPECT_EQ(s.width, 650);
    EXPECT_EQ(s.height, 560);
    EXPECT_FALSE(s.shown);
    // The one argument is the height; the width stays at 650.
    window_->ResizeWindow(371);
    window_->CenterWindow();
    window_->ShowWindow(true);
    s = window_->State();
    EXPECT_EQ(s.height, 371);
    EXPECT_EQ(s.width, 650);
    EXPECT_TRUE(s.centered);
    EXPECT_TRUE(s.shown);
    window_->MinimizeWindow();
    EXPECT_TRUE(window_->State().minimized);
    window_->RestoreWindow();
    EXPECT_FALSE(window_->State().minimized);
    window_->ShowWindow(false);
    EXPECT_FALSE(window_->State().shown);
}

TEST_F(HeadlessMainWindow, UserClicksRaiseNotifications) {
    // A button: one click notification.
    EXPECT_TRUE(window_->Click("install_btn"));
    // A check box: the click, then its new state.
    EXPECT_TRUE(window_->Click("license_checkbox"));
    // The box starts selected, so the first click clears it.
    EXPECT_FALSE(window_->IsSelected("license_checkbox"));
    // An option without a group flips on every click.
    EXPECT_TRUE(window_->Click("install_setting"));
    EXPECT_TRUE(window_->IsSelected("install_setting"));
    // The click precedes the change it causes, so a handler that reads the state on selectchanged
    // sees the new value.
    std::vector<Event> expected = {
        {"notify:click", "install_btn", 0, 0, clock_.NowMs()},
        {"notify:click", "license_checkbox", 0, 0, clock_.NowMs()},
        {"notify:selectchanged", "license_checkbox", 0, 0, clock_.NowMs()},
        {"notify:click", "install_setting", 0, 0, clock_.NowMs()},
        {"notify:selectchanged", "install_setting", 0, 0, clock_.NowMs()},
    };
    EXPECT_EQ(handler_.events, expected);
}

TEST_F(HeadlessMainWindow, GroupOptionsAndUnreachableControls) {
    // The dots are on the second page, and controls on a page that is not selected cannot be
    // clicked.
    window_->SelectPage("main_tablayout", 1);
    handler_.events.clear();
    // Clicking another dot: the old one is unselected first, the new one last.
    EXPECT_TRUE(window_->Click("anima_option_3"));
    auto changes = handler_.Of("notify:selectchanged");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].sender, "anima_option_1");
    EXPECT_EQ(changes[1].sender, "anima_option_3");
    EXPECT_FALSE(window_->IsSelected("anima_option_1"));
    // The selected dot again: a click but no change.
    handler_.events.clear();
    EXPECT_TRUE(window_->Click("anima_option_3"));
    // Clicking the selected member of a group does not clear it, unlike an option without a group,
    // so one dot stays selected.
    EXPECT_EQ(handler_.Of("notify:selectchanged").size(), 0u);

    handler_.events.clear();
    // The setups run in order and build on each other, leaving one obstacle at a time. The
    // "disabled" row shows the button again, and the last row enables it before disabling the
    // window.
    struct Row {
        const char* what;
        std::function<void()> setup;
        const char* name;
    } rows[] = {
        {"page not selected", [] {}, "install_btn"},
        {"hidden", [&] { window_->SetVisible("install_minbtn", false); }, "install_minbtn"},
        {"disabled",
         [&] {
             window_->SetEnabled("install_minbtn", false);
             window_->SetVisible("install_minbtn", true);
         },
         "install_minbtn"},
        {"not a button", [] {}, "install_label"},
        {"window disabled by a modal box",
         [&] {
             window_->SetEnabled("install_minbtn", true);
             window_->EnableWindow(false);
         },
         "install_minbtn"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.setup();
        EXPECT_FALSE(window_->Click(row.name));
    }
    EXPECT_TRUE(handler_.events.empty());
    window_->EnableWindow(true);
    // The same button works once the window is enabled, so the window was the remaining obstacle
    // in the last row.
    EXPECT_TRUE(window_->Click("install_minbtn"));
}

TEST_F(HeadlessMainWindow, LinksAndListChoices) {
    // Links are numbered from 0 by the order of their {a} marks: Privacy Policy is 0, User License
    // Agreement is 1, and 2 does not exist.
    window_->SetText(
        "license_link",
        "{f 1}I've read and agreed{/f} {a}{u}Privacy Policy{/u}{/a} and {a}{u}User License Agreement{/u}{/a}.");
    EXPECT_TRUE(window_->ClickLink("license_link", 1));
    EXPECT_TRUE(window_->ClickLink("license_link", 0));
    EXPECT_FALSE(window_->ClickLink("license_link", 2));
    EXPECT_FALSE(window_->ClickLink("install_btn", 0));  // no links in its text

    EXPECT_TRUE(window_->ChooseItem("language_combox", 11));
    // Choosing the current item still succeeds, because the user did reach it, although nothing
    // changes.
    EXPECT_TRUE(window_->ChooseItem("language_combox", 11));  // same item: no notification
    EXPECT_FALSE(window_->ChooseItem("language_combox", 25));
    std::vector<Event> expected = {
        {"notify:link", "license_link", 1, 0, clock_.NowMs()},
        {"notify:link", "license_link", 0, 0, clock_.NowMs()},
        {"notify:itemselect", "language_combox", 11, 0, clock_.NowMs()},
    };
    EXPECT_EQ(handler_.events, expected);
    EXPECT_EQ(window_->GetSelectedIndex("language_combox"), 11);
    EXPECT_EQ(window_->GetUserData("language_combox"), "");

    // Program code can raise a notification itself; an empty sender means it comes from no
    // control.
    window_->SendNotify("windowinit", "");
    EXPECT_EQ(handler_.events.back().kind, "notify:windowinit");
}

// The control pointer is checked as well as the name, so handlers can identify a sender without
// searching for it again.
TEST_F(HeadlessMainWindow, NotificationsCarryTheSender) {
    std::vector<Control*> senders;
    handler_.onNotify = [&](const Notification& n) { senders.push_back(n.control); };
    window_->SelectPage("main_tablayout", 1);
    Control* dot = window_->Find("anima_option_2");
    // Click also accepts a control directly, which suits controls found or made at run time.
    EXPECT_TRUE(window_->Click(dot));
    ASSERT_EQ(senders.size(), 3u);  // click, old dot unselected, this dot selected
    EXPECT_EQ(senders[0], dot);
    EXPECT_EQ(senders[2], dot);
    EXPECT_EQ(senders[1], window_->Find("anima_option_1"));
}

}  // namespace
}  // namespace toolkit

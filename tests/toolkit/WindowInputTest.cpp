#include <gtest/gtest.h>

#include "ProgramControls.h"
#include "RecordingHandler.h"
#include "SkinFixtures.h"
#include "fakes/FakeClock.h"
#include "toolkit/DirectorySkinPackage.h"
#include "toolkit/HeadlessWindow.h"
#include "toolkit/HeadlessWindowSystem.h"

namespace toolkit {
namespace {

using toolkit_test::RecordingHandler;

Point Centre(const Control* c) {
    const Rect& r = c->Rectangle();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class WindowInput : public ::testing::Test {
protected:
    WindowInput()
        : package_(toolkit_test::ShippedSkinDir()), system_(package_, clock_, toolkit_test::ProgramFactory()) {
        window_ = system_.CreateHeadlessWindow("InstallMainWnd.xml", &handler_);
    }
    // The null check sits here because ASSERT_NE returns from its function, which a constructor
    // does not allow. A fatal failure in SetUp also keeps the test body from running.
    void SetUp() override {
        ASSERT_NE(window_, nullptr);
        window_->ResizeWindow(371);
        window_->EnsureLayout();
    }
    // The name must exist in the layout, since Centre dereferences what Find returns.
    Point At(const char* name) { return Centre(window_->Find(name)); }
    void Press(Point p) {
        window_->MouseDown(p);
        window_->MouseUp(p);
    }
    // Joins kind and sender into one string, such as "notify:click install_btn", so a whole
    // sequence is compared in order with one check.
    std::vector<std::string> Kinds() const {
        std::vector<std::string> out;
        for (const auto& e : handler_.events) out.push_back(e.kind + " " + e.sender);
        return out;
    }

    // The declaration order matters: system_ is built from package_ and clock_, and window_ is
    // destroyed first, before the handler and the system it was created with.
    fakes::FakeClock clock_;
    DirectorySkinPackage package_;
    HeadlessWindowSystem system_;
    RecordingHandler handler_;
    std::unique_ptr<HeadlessWindow> window_;
};

TEST_F(WindowInput, HotAndPushedFollowThePointer) {
    Control* button = window_->Find("install_btn");
    struct Row {
        const char* what;
        Point p;
        Control* hot;
    } rows[] = {
        {"over the button", At("install_btn"), button},
        {"over the logo", At("text_product_name"), nullptr},
        {"over the close button, floating above the banner", At("closebtn"), window_->Find("closebtn")},
        {"over text that ignores the mouse", At("extra_text"), nullptr},
        {"over the settings option", At("install_setting"), window_->Find("install_setting")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        window_->MouseMove(row.p);
        EXPECT_EQ(window_->HotControl(), row.hot);
    }
    window_->MouseDown(At("install_btn"));
    EXPECT_EQ(window_->PushedControl(), button);
    EXPECT_EQ(window_->FocusedControl(), button);
    EXPECT_FALSE(window_->FocusVisible());      // pointer focus shows no ring
    window_->MouseUp(At("text_product_name"));  // released elsewhere: no click
    EXPECT_EQ(window_->PushedControl(), nullptr);
    EXPECT_TRUE(handler_.events.empty());
    window_->MouseLeave();
    EXPECT_EQ(window_->HotControl(), nullptr);
}

TEST_F(WindowInput, PressesRaiseTheClickThenTheSelection) {
    Press(At("install_btn"));
    Press(At("license_checkbox"));
    Press(At("install_setting"));
    std::vector<std::string> expected = {
        "notify:click install_btn",     "notify:click license_checkbox",        "notify:selectchanged license_checkbox",
        "notify:click install_setting", "notify:selectchanged install_setting",
    };
    EXPECT_EQ(Kinds(), expected);
    EXPECT_TRUE(window_->IsSelected("install_setting"));
}

TEST_F(WindowInput, DisabledContainerKeepsItsChildrenFromInput) {
    window_->ResizeWindow(360);
    window_->SelectPage("main_tablayout", 1);
    // The page has just been switched, so its controls need a layout before At can return their
    // positions.
    window_->EnsureLayout();
    window_->SetEnabled("hor_option", false);  // a slide is moving
    window_->MouseMove(At("anima_option_2"));
    EXPECT_EQ(window_->HotControl(), nullptr);
    Press(At("anima_option_2"));
    // A click by name is refused as well, so the disabled parent blocks more than hit testing.
    EXPECT_FALSE(window_->Click("anima_option_2"));
    EXPECT_TRUE(handler_.events.empty());
    EXPECT_TRUE(window_->IsSelected("anima_option_1"));

    window_->SetEnabled("hor_option", true);
    Press(At("anima_option_2"));
    // The option that loses the selection reports its change before the one that gains it, which
    // makes three notifications from one press.
    std::vector<std::string> expected = {"notify:click anima_option_2", "notify:selectchanged anima_option_1",
                                         "notify:selectchanged anima_option_2"};
    EXPECT_EQ(Kinds(), expected);
}

TEST_F(WindowInput, KeyboardFocusAndPresses) {
    struct Row {
        Key key;
        bool shift;
        const char* focus;  // afterwards
    } tabs[] = {
        {Key::Tab, false, "install_btn"},
        {Key::Tab, false, "license_checkbox"},
        {Key::Tab, false, "install_setting"},
        {Key::Tab, false, "minbtn"},
        {Key::Tab, false, "closebtn"},
        {Key::Tab, false, "install_btn"},  // the folded settings panel is out of reach
        {Key::Tab, true, "closebtn"},
    };
    for (const auto& row : tabs) {
        SCOPED_TRACE(row.focus);
        EXPECT_TRUE(window_->KeyPress(row.key, row.shift));
        ASSERT_NE(window_->FocusedControl(), nullptr);
        EXPECT_EQ(window_->FocusedControl()->Name(), row.focus);
        EXPECT_TRUE(window_->FocusVisible());
    }
    window_->KeyPress(Key::Tab, true);
    window_->KeyPress(Key::Tab, true);
    window_->KeyPress(Key::Tab, true);  // license_checkbox
    EXPECT_TRUE(window_->KeyPress(Key::Space));
    EXPECT_TRUE(window_->KeyPress(Key::Escape));
    std::vector<std::string> expected = {"notify:click license_checkbox", "notify:selectchanged license_checkbox",
                                         "notify:click closebtn"};
    EXPECT_EQ(Kinds(), expected);

    window_->ResizeWindow(571);
    handler_.events.clear();
    window_->KeyPress(Key::Tab, true);  // install_btn
    window_->KeyPress(Key::Tab, true);  // backwards past the first: the title bar comes last
    EXPECT_EQ(window_->FocusedControl()->Name(), "closebtn");
    window_->KeyPress(Key::Tab, true);
    window_->KeyPress(Key::Tab, true);  // before the title bar, the panel's last button
    EXPECT_EQ(window_->FocusedControl()->Name(), "browser_btn");
    EXPECT_TRUE(window_->KeyPress(Key::Enter));
    EXPECT_EQ(Kinds(), std::vector<std::string>{"notify:click browser_btn"});
    window_->EnableWindow(false);  // a modal box is open
    EXPECT_FALSE(window_->KeyPress(Key::Enter));
}

TEST_F(WindowInput, TabFollowsReadingOrderWithTheTitleBarLast) {
    // The settings panel open: its fields come after the row above them and
    // before the title bar's buttons, which the tree holds in between; the
    // check box before its text's links, on the same row though placed lower.
    window_->SetText("license_link", "I agree to the {a}Policy{/a} and the {a}Licence{/a}.");
    window_->ResizeWindow(571);
    std::vector<std::string> order;
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(window_->KeyPress(Key::Tab));
        const toolkit::Control* c = window_->FocusedControl();
        order.push_back(c->Name() + (window_->FocusedLink() >= 0 ? "#" + std::to_string(window_->FocusedLink()) : ""));
    }
    const std::vector<std::string> expected = {
        "install_btn",     "license_checkbox",       "license_link#0", "license_link#1", "install_setting",
        "language_combox", "install_file_path_edit", "browser_btn",    "minbtn",         "closebtn",
        "install_btn",     "license_checkbox"};
    EXPECT_EQ(order, expected);
}

TEST_F(WindowInput, RemovedControlsLeaveNoInputState) {
    window_->MouseDown(At("license_checkbox"));
    // Takes away the pressed checkbox while the button is still down. The window must forget it in
    // all three roles, or the release below would act on a control that is gone.
    window_->RemoveChildAt("layout_bottom_set", 1);
    EXPECT_EQ(window_->PushedControl(), nullptr);
    EXPECT_EQ(window_->HotControl(), nullptr);
    EXPECT_EQ(window_->FocusedControl(), nullptr);
    window_->MouseUp({0, 0});
    EXPECT_TRUE(handler_.events.empty());
}

}  // namespace
}  // namespace toolkit

// The main window and its boxes from the keyboard, what a confirmed cancel
// and a second start do, and the texts filled from templates; on the
// headless back end with the stepped clock.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "install/InstallHost.h"
#include "queries/WindowMessages.h"
#include "toolkit/WindowBase.h"
#include "ui/MessageBoxWnd.h"
#include "ui/TextFormat.h"

using uitest::UiFixture;
using Main = ui::InstallUIMainWnd;

namespace {

// The headless system that keeps the windows it made, so that a test can
// reach a box while its nested loop runs.
class KeepingSystem final : public toolkit::WindowSystem {
public:
    // Holds a reference only: the wrapped system has to outlive this object.
    explicit KeepingSystem(toolkit::HeadlessWindowSystem& inner) : inner_(inner) {}
    // The caller gets the ownership and made keeps a bare pointer, so an entry may be used only
    // while its window is alive. The entry is null if the window does not derive from WindowBase.
    std::unique_ptr<toolkit::Window> CreateWindow(std::string_view layout, toolkit::WindowHandler* handler) override {
        auto window = inner_.CreateWindow(layout, handler);
        made.push_back(dynamic_cast<toolkit::WindowBase*>(window.get()));
        return window;
    }
    // A nested loop started through this wrapper runs on the inner system, so an idle hook set on
    // the inner one is still called while a box waits.
    bool RunModal(const std::function<bool()>& done) override { return inner_.RunModal(done); }
    void PostQuit(int code) override { inner_.PostQuit(code); }
    int Run() override { return inner_.Run(); }
    const toolkit::SkinPackage& Package() const override { return inner_.Package(); }
    toolkit::ImageCache& Images() override { return inner_.Images(); }

    // In order of creation, so back() is the newest window; entries are not removed when a window
    // goes.
    std::vector<toolkit::WindowBase*> made;

private:
    toolkit::HeadlessWindowSystem& inner_;
};

// Tabs until the focus is on that control's link; false after a full round.
bool TabTo(toolkit::WindowBase& w, const std::string& name, int link) {
    // The limit of 40 presses stands for the full round. Focus moves before it is compared, so a
    // link that already has the focus is found only when Tab comes round to it again.
    for (int i = 0; i < 40; ++i) {
        if (!w.KeyPress(toolkit::Key::Tab)) return false;
        // Name and link number must both fit, because one control can hold several links:
        // "license_link" is looked up with 0 and then with 1.
        if (w.FocusedControl() != nullptr && w.FocusedControl()->Name() == name && w.FocusedLink() == link) return true;
    }
    return false;
}

// DoModal blocks until the box is answered, so the keys are pressed from the idle hook, which runs
// inside the box's loop. With kind 2, Enter at once answers 1, and after one Tab it answers 2.
TEST(MessageBoxKeys, TheFirstButtonHasTheFocusSoEnterAndSpaceAnswer) {
    struct Row {
        int kind;
        toolkit::Key key;
        int tabs;  // Tab presses before the key
        int result;
    } rows[] = {
        {2, toolkit::Key::Enter, 0, 1},  // "Continue"
        {2, toolkit::Key::Space, 0, 1},
        {2, toolkit::Key::Enter, 1, 2},  // Tab reaches "Cancel"
        {11, toolkit::Key::Enter, 0, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.kind) + " tabs " + std::to_string(row.tabs));
        UiFixture ui;
        auto& main = ui.Open();
        ui.presenter.answerWith = 0;
        // Made after the main window was opened, so the list starts empty and its first entry is
        // the box.
        KeepingSystem keeping(*ui.system);
        ui::UiContext context{keeping, ui.shell, ui.presenter, uitest::Usage()};
        bool pressed = false;
        std::string focused;
        ui.system->SetIdleHook([&] {
            // False means there was nothing to do: no box exists yet, or the key was already sent.
            // The flag is set before the key presses, so a second call cannot press again.
            if (keeping.made.empty() || pressed) return false;
            toolkit::WindowBase& box = *keeping.made.back();
            pressed = true;
            // Read before the first Tab, since the later comparison is about the initial focus. A
            // focus that is not drawn is recorded as empty and fails there.
            focused = box.FocusedControl() != nullptr && box.FocusVisible() ? box.FocusedControl()->Name() : "";
            EXPECT_TRUE(box.State().centered);
            for (int i = 0; i < row.tabs; ++i) box.KeyPress(toolkit::Key::Tab);
            // A key that does nothing would leave the box waiting: it is closed, answering 0.
            if (!box.KeyPress(row.key)) box.CloseWindow(0);
            return true;
        });
        ui::MessageBoxWnd box(context, row.kind, 0);
        // The answer 0 given for a dead key equals no expected result, so such a key shows as a
        // failed row and not as a test that hangs.
        EXPECT_EQ(box.DoModal(main.GetWindow()), row.result);
        EXPECT_EQ(focused, "btn_yes");
    }
}

TEST(MainWndClose, ConfirmedCancelEndsTheRunThoughAResultArrivedMeanwhile) {
    UiFixture ui;
    auto& main = ui.Open();
    auto& w = ui.Window();
    w.ShowWindow(true);
    ui.presenter.answerWith = 0;
    bool answered = false;
    // The result is handled by the box's own loop; then the person confirms.
    ui.system->SetIdleHook([&] {
        // The hook works in two passes. While CloseState is not 1 it posts the aborted result and
        // lets the loop handle it; once the state is 1 it gives the answer. This order puts the
        // result before the confirmation.
        if (ui.presenter.Boxes().empty() || answered) return false;
        if (main.CloseState() != 1) {
            main.PostWindowMessage(MSG_INSTALL_ABORTED, 0);
            return true;
        }
        answered = true;
        ui.presenter.lastAnswer(2);
        return true;
    });
    // Click returns only after the box has been answered, so the whole exchange of the hook takes
    // place within this call.
    ASSERT_TRUE(w.Click("closebtn"));
    EXPECT_TRUE(answered);
    ui.system->RunPending();
    EXPECT_TRUE(w.State().closed) << "no process is left running without a window";
    EXPECT_TRUE(ui.system->QuitRequested());
}

TEST(MainWndKeys, LinksAreReachedWithTabAndOpenedWithEnter) {
    UiFixture ui;
    auto& main = ui.Open();
    auto& w = ui.Window();
    w.ShowWindow(true);
    // The addresses come from the configuration, so the loop is pumped until the privacy link has
    // arrived; before that Enter would have no address to compare.
    ASSERT_TRUE(ui.PumpUntil([&] { return !main.Config().GetPrivacyLink("en").empty(); }));
    ASSERT_TRUE(TabTo(w, "license_link", 0));
    // A Space that opened something would also show in the count of exactly two opened addresses
    // below.
    EXPECT_FALSE(w.KeyPress(toolkit::Key::Space)) << "links open with Enter only";
    EXPECT_TRUE(w.KeyPress(toolkit::Key::Enter));
    ASSERT_TRUE(TabTo(w, "license_link", 1));
    EXPECT_TRUE(w.KeyPress(toolkit::Key::Enter));
    ASSERT_EQ(ui.shell.opened.size(), 2u);
    EXPECT_EQ(ui.shell.opened[0], main.Config().GetPrivacyLink("en"));
    EXPECT_EQ(ui.shell.opened[1], main.Config().GetLicenseLink("en"));

    // The failure view's package link.
    main.Session().SetPackageAddress("https://p/pkg.exe");
    // The failure view is put up by hand, so no installation has to fail first.
    w.SelectPage("page_layout", 1);
    w.SetVisible("layout_install_ok", false);
    w.SetVisible("layout_install_fail", true);
    w.ResizeWindow(360);
    ASSERT_TRUE(TabTo(w, "text_fail_advice", 0));
    EXPECT_TRUE(w.KeyPress(toolkit::Key::Enter));
    EXPECT_EQ(ui.shell.opened.back(), "https://p/pkg.exe");
}

TEST(MainWndPresent, AWindowHiddenOnPurposeStaysHidden) {
    struct Row {
        const char* name;
        bool hide, minimise;
        bool shownAfter, minimisedAfter;
    } rows[] = {
        {"hidden by the program", true, false, false, false},
        {"minimised by the user", false, true, true, false},
        {"shown", false, false, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UiFixture ui;
        auto& main = ui.Open();
        auto& w = ui.Window();
        w.ShowWindow(true);
        if (row.hide) main.Host().HideMainWindow();
        if (row.minimise) w.MinimizeWindow();
        // Lets the hiding or minimising settle, so the message meets the finished state.
        ui.system->RunPending();
        main.PostWindowMessage(Main::kMsgPresent, 0);
        ui.system->RunPending();
        EXPECT_EQ(w.State().shown, row.shownAfter);
        EXPECT_EQ(w.State().minimized, row.minimisedAfter);
    }
}

TEST(TextTemplates, StringTemplatesAreFilledNotAppended) {
    struct Row {
        const char* text;
        const char* value;
        const char* want;
    } rows[] = {
        {"Space required : %s", "46.0 MB", "Space required : 46.0 MB"},
        {"%ls needed, 100%%", "46.0 MB", "46.0 MB needed, 100%"},
        {"Space required : 2.3M", "46.0 MB", "Space required : 2.3M"},  // the shipped text has no conversion
        {"%s and %s", "a", "a and %s"},                                 // one value fills one place
        {"%d %.1f", "x", "%d %.1f"},                                    // others stay text
    };
    for (const auto& row : rows) EXPECT_EQ(ui::FillTemplate(row.text, row.value), row.want) << row.text;

    UiFixture ui;
    ui.Open();
    auto& w = ui.Window();
    ui.shell.folder = ui.os.root + "/elsewhere";
    ASSERT_TRUE(w.Click("browser_btn"));
    EXPECT_EQ(w.GetText("space_need"), "Space required : 2.3M");
}

}  // namespace

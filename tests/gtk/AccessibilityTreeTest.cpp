// The installer's views as a screen reader meets them: the real main window
// on the GTK back end under a virtual display, its accessibility tree read
// through AT-SPI by another process (atspi_dump.py, pyatspi), checked for
// names, roles, states, relations and texts. Skips when no display or no
// accessibility bus can be had.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/TestSettings.h"
#include "fakes/FakeOs.h"
#include "gtk/GtkWindowSystem.h"
#include "gtk/ScreenWindow.h"
#include "install/InstallHost.h"
#include "install/InstallSession.h"
#include "platform/Clock.h"
#include "queries/WindowMessages.h"
#include "report/UsageSink.h"
#include "toolkit/ControlFactory.h"
#include "toolkit/ControlTree.h"
#include "toolkit/DirectorySkinPackage.h"
#include "ui/CustomControls.h"
#include "ui/InstallUIMainWnd.h"
#include "ui/UiContext.h"

namespace fs = std::filesystem;

namespace {

// One object of the dump.
struct Node {
    // Parse fills these members by position, so their order is the column order of the dump;
    // moving one silently shifts the rest.
    int depth = 0;
    std::string role, name, states, relations, description, text, value, extents, actions;
    bool Has(const std::string& state) const {
        // Both sides get commas so that only whole words match: in "enabled,focused" a search for
        // "focus" looks for ",focus," and finds nothing, while "focused" is found though it stands
        // last.
        return ("," + states + ",").find("," + state + ",") != std::string::npos;
    }
    // x, y, width, height in the window.
    std::vector<int> Box() const {
        std::vector<int> out;
        std::stringstream s(extents);
        for (std::string part; std::getline(s, part, ',');) out.push_back(std::stoi(part));
        // Anything but four numbers gives a zero box, so callers can index 0 to 3 without a check.
        // A part that is not a number makes stoi throw.
        return out.size() == 4 ? out : std::vector<int>{0, 0, 0, 0};
    }
};

// Keeps empty fields, the last one too: "a,,b" split at the comma gives three parts and "a," gives
// two. Parse needs this, because an object without text or value must still yield all its columns.
std::vector<std::string> Split(const std::string& line, char by) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = line.find(by, start)) != std::string::npos; start = at + 1)
        out.push_back(line.substr(start, at - start));
    out.push_back(line.substr(start));
    return out;
}

std::vector<Node> Parse(const std::string& dump) {
    std::vector<Node> nodes;
    std::stringstream in(dump);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f = Split(line, '\t');
        // Ten columns make an object; a line with another count is dropped without a failure, so a
        // change to the dump's format shows up as objects that cannot be found.
        if (f.size() != 10) continue;
        nodes.push_back({std::stoi(f[0]), f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]});
    }
    return nodes;
}

// The objects of a role with a name; the dump is small.
std::vector<const Node*> Find(const std::vector<Node>& nodes, const std::string& role, const std::string& name) {
    // The pointers lead into the caller's vector, which must outlive them and stay unchanged.
    std::vector<const Node*> out;
    for (const Node& n : nodes)
        if (n.role == role && n.name == name) out.push_back(&n);
    return out;
}

// None or several matches fail the test but let it go on, with null returned. Callers that read
// the node must therefore assert on it first.
const Node* One(const std::vector<Node>& nodes, const std::string& role, const std::string& name) {
    auto found = Find(nodes, role, name);
    EXPECT_EQ(found.size(), 1u) << "one " << role << " named \"" << name << "\"";
    return found.size() == 1 ? found[0] : nullptr;
}

// Every service of the made-up machine is a closed loopback port: the
// window's queries end at once, offline.
std::string Settings() {
    const std::string nowhere = "127.0.0.1:1";
    std::string text = "[Settings]\nSkipLimit=1\n[Endpoints]\n";
    for (const char* key : {"UpdateHost", "AliCdnHost", "AliCdnHostSister", "AwsCdnHost", "DataServiceHost",
                            "DataServiceTestHost", "KitServiceHost", "KitServiceHostAlt"})
        text += std::string(key) + "=" + nowhere + "\n";
    for (const char* key : {"GeoCsvUrl", "ServiceAddressFileUrl", "UserServiceBaseUrl", "DataCollectorUrl",
                            "TestCollectorUrl", "Ga4CollectUrl", "AlertExceptionUrl"})
        text += std::string(key) + "=http://" + nowhere + "/\n";
    return text + "DataServiceScheme=http\nKitServiceScheme=http\n";
}

// Shows nothing itself: it keeps the answer callback, and a callback being there is how the test
// knows that a box is waiting. Calling it is what answers the box.
class BoxPresenter final : public ui::Presenter {
public:
    void OnMessageBox(const ui::MessageBoxInfo&, std::function<void(int)> answer) override {
        answer_ = std::move(answer);
    }
    std::function<void(int)> answer_;
};

// What the dumper answered.
struct Dump {
    int exit = -1;  // -1: killed at the limit
    std::string output, errors;
};

class AccessibilityTree : public ::testing::Test {
public:
    static void SetUpTestSuite() { ui::RegisterProgramControls(toolkit::ControlFactory::Global()); }

    void SetUp() override {
        os_.folders.programFiles = "/home/user/.local/opt";
        // Written before the reload, which is what makes the installer's code take up these
        // settings.
        os_.WriteTestSettings(Settings());
        FuntionImpl::ReloadTestSettings();
        system_ = gtkui::GtkWindowSystem::Create(package_, clock_, toolkit::ControlFactory::Global());
        // The skip returns from SetUp with folder_ still empty, which is why TearDown checks it
        // before removing anything.
        if (!system_) GTEST_SKIP() << "no X display could be opened (is Xvfb there?)";
        context_ = std::make_unique<ui::UiContext>(ui::UiContext{*system_, shell_, presenter_, events_});
        // The process id keeps test processes running side by side out of each other's dump files.
        folder_ = fs::temp_directory_path() / ("oi-a11y-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        // The bus first: without it nothing below can be seen.
        Dump probe = RunDumper();
        // Without its bus the AT-SPI library aborts the dumper outright.
        const bool busGone = probe.exit < 0 && probe.errors.find("accessibility bus") != std::string::npos;
        // Only these outcomes count as a missing bus. With another failure of the dumper the test
        // goes on and fails in Tree, so a broken dumper does not pass for a machine without
        // accessibility.
        if (probe.exit == 4 || probe.exit == 5 || busGone)
            GTEST_SKIP() << "no accessibility tree can be read: " << probe.errors;
    }

    void TearDown() override {
        // The window was built on a reference to the session, so it goes first.
        main_.reset();
        session_.reset();
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
        FuntionImpl::ReloadTestSettings();
    }

    void Open() {
        ui::InstallUIMainWnd::SetBaseHeight(571);
        // A test may open a second window. The old one must be gone before the next line replaces
        // the session it refers to.
        main_.reset();
        session_ = std::make_unique<install::InstallSession>();
        main_ = std::make_unique<ui::InstallUIMainWnd>(*context_, *session_);
        ASSERT_TRUE(main_->Create());
        Window().CenterWindow();
        Window().ShowWindow(true);
        Settle();
    }

    gtkui::ScreenWindow& Window() { return *dynamic_cast<gtkui::ScreenWindow*>(main_->GetWindow()); }

    // Runs the loop until what is pending is done and the window is drawn.
    void Settle() {
        // Set by the first draw after the request below, or by the 20 second timer, so that a
        // window which is never drawn delays the test but does not hang it.
        bool drawn = false;
        gulong id =
            g_signal_connect_after(Window().Surface(), "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer d) {
                                       *static_cast<bool*>(d) = true;
                                       // FALSE lets the drawing go on to other handlers.
                                       return FALSE;
                                   }),
                                   &drawn);
        gtk_widget_queue_draw(Window().Surface());
        guint limit = g_timeout_add_seconds(
            20,
            +[](gpointer d) {
                *static_cast<bool*>(d) = true;
                return G_SOURCE_REMOVE;
            },
            &drawn);
        system_->RunModal([&] { return drawn; });
        g_source_remove(limit);
        // The handler writes to a local of this call, so it must not stay connected after the
        // return.
        g_signal_handler_disconnect(Window().Surface(), id);
        // Takes what is still pending without waiting for more, for instance work queued by the
        // draw itself.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    void EnterRunning() {
        main_->ShowRunningView();
        main_->Host().SelectRunningPage();
        // Posted, not applied here: the bar reaches 40 while Settle runs the loop, and the running
        // view's test expects that value.
        main_->PostWindowMessage(MSG_PROGRESS, 40);
        Settle();
    }

    // The dumper, started now; done() tells when it has ended.
    struct Running {
        // The child watch and the timer hold a plain pointer to this object, so it lives on the
        // heap and must stay alive until done is true and Finish has dropped the timer.
        GPid pid = 0;
        bool done = false;
        int status = 0;
        guint limit = 0;
        fs::path out, err;
    };

    std::unique_ptr<Running> StartDumper() {
        auto run = std::make_unique<Running>();
        run->out = folder_ / "dump.out";
        run->err = folder_ / "dump.err";
        // Plain files need no reader while the dumper runs, whereas a full pipe would block it.
        // O_CLOEXEC keeps the descriptors from leaking into other children; the spawn call hands
        // them over as output and error.
        const int out = open(run->out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = open(run->err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::string pid = std::to_string(getpid());
        const char* argv[] = {OI_PYTHON3, OI_ATSPI_DUMP, pid.c_str(), nullptr};
        GError* error = nullptr;
        // The child must be left unreaped, or the watch below could not collect its exit status.
        const bool started =
            g_spawn_async_with_fds(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                   nullptr, &run->pid, -1, out, err, &error);
        // The child has its own copies by now; these are closed whether or not it started.
        close(out);
        close(err);
        if (!started) {
            ADD_FAILURE() << "the dumper did not start: " << error->message;
            g_error_free(error);
            // No child watch will ever set this, so it is set here to end the loops that wait for
            // it.
            run->done = true;
            return run;
        }
        g_child_watch_add(
            run->pid,
            +[](GPid, gint status, gpointer r) {
                auto* running = static_cast<Running*>(r);
                running->status = status;
                running->done = true;
            },
            run.get());
        // Killed at the limit, it is reaped as any end.
        // The dumper ends on its own within its limit; this one is ours.
        run->limit = g_timeout_add_seconds(
            60,
            +[](gpointer r) {
                auto* running = static_cast<Running*>(r);
                // The timer removes itself by its return value; zero tells Finish that there is no
                // source left to remove.
                running->limit = 0;
                kill(running->pid, SIGKILL);
                return G_SOURCE_REMOVE;
            },
            run.get());
        return run;
    }

    static Dump Finish(Running& run) {
        if (run.limit != 0) g_source_remove(run.limit);
        g_spawn_close_pid(run.pid);
        Dump d;
        // An end by a signal has no exit code and becomes -1, which SetUp looks for when the
        // dumper was aborted.
        d.exit = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
        if (d.exit < 0 && run.limit == 0) d.errors += "(killed after 60 s)";
        std::ifstream out(run.out), err(run.err);
        std::stringstream o, e;
        o << out.rdbuf();
        e << err.rdbuf();
        d.output = o.str();
        d.errors = e.str();
        return d;
    }

    Dump RunDumper() {
        // The dumper asks this very process for its tree, and the answers are given from the main
        // loop. Waiting for the child without running the loop would leave both sides waiting for
        // each other, so each turn blocks only until the next event.
        std::unique_ptr<Running> run = StartDumper();
        // The window system's loop would end with no window to wait for;
        // the dumper's own limit bounds this one.
        while (!run->done) g_main_context_iteration(nullptr, TRUE);
        return Finish(*run);
    }

    std::vector<Node> Tree() {
        Dump d = RunDumper();
        // A failed dump is reported here and what there is gets parsed all the same; callers then
        // meet an empty or short list.
        EXPECT_EQ(d.exit, 0) << "the dumper said: " << d.errors;
        if (std::getenv("OI_PRINT_TREE")) std::printf("%s\n", d.output.c_str());  // to look at it
        return Parse(d.output);
    }

    // No object speaks a layout's id.
    void ExpectNoIds(const std::vector<Node>& nodes, toolkit::Control* root) {
        std::set<std::string> ids;
        toolkit::WalkControls(root, [&](toolkit::Control& c) {
            // Controls without an id are left out, or each object without a name would count as
            // named by its id.
            if (!c.Name().empty()) ids.insert(c.Name());
            return true;
        });
        for (const Node& n : nodes) EXPECT_EQ(ids.count(n.name), 0u) << n.role << " is named by its id " << n.name;
    }

    // Members are destroyed from the last to the first: the window goes before its session and
    // context, and the window system before the package and clock it was given.
    fakes::FakeOs os_;
    platform::SystemClock clock_;
    toolkit::DirectorySkinPackage package_{OI_SKIN_DIR};
    std::unique_ptr<gtkui::GtkWindowSystem> system_;
    ui::Shell shell_;
    BoxPresenter presenter_;
    report::NullSink events_;
    std::unique_ptr<ui::UiContext> context_;
    std::unique_ptr<install::InstallSession> session_;
    std::unique_ptr<ui::InstallUIMainWnd> main_;
    fs::path folder_;
};

const char* const kLicence = "I've read and agreed Privacy Policy and User License Agreement.";

TEST_F(AccessibilityTree, WelcomeAndSettingsViews) {
    Open();
    std::vector<Node> welcome = Tree();
    ASSERT_FALSE(welcome.empty());
    ExpectNoIds(welcome, Window().Root());
    const Node* frame = One(welcome, "frame", "Arbelo Picture Reader");
    const Node* install = One(welcome, "push button", "Install");
    const Node* box = One(welcome, "check box", kLicence);
    const Node* licence = One(welcome, "label", kLicence);
    const Node* privacy = One(welcome, "link", "Privacy Policy");
    const Node* agreement = One(welcome, "link", "User License Agreement");
    One(welcome, "toggle button", "Install Setting");
    const Node* minimise = One(welcome, "push button", "Minimise");
    One(welcome, "push button", "Close");
    One(welcome, "image", "Arbelo Picture Reader logo");
    // One has already reported what is missing; this stops the test before a null node is read.
    ASSERT_TRUE(frame && install && box && licence && privacy && agreement && minimise);
    EXPECT_TRUE(install->Has("focusable") && install->Has("enabled"));
    EXPECT_NE(install->actions.find("click"), std::string::npos);
    EXPECT_TRUE(box->Has("checked") && box->Has("focusable")) << box->states;
    // The sentence is both the label's own name and, through the relation, the name of the check
    // box, so the same text turns up under two roles.
    EXPECT_EQ(box->relations, std::string("labelled by=") + kLicence);
    EXPECT_NE(licence->relations.find("label for=" + std::string(kLicence)), std::string::npos) << licence->relations;
    EXPECT_EQ(licence->text, kLicence);
    // Links: stops of their own, each only as wide as its words, inside the sentence.
    const std::vector<int> sentence = licence->Box();
    for (const Node* link : {privacy, agreement}) {
        SCOPED_TRACE(link->name);
        EXPECT_TRUE(link->Has("focusable")) << link->states;
        EXPECT_EQ(link->text, link->name);
        EXPECT_NE(link->actions, "");
        const std::vector<int> b = link->Box();
        EXPECT_GT(b[2], 0);
        // In a sentence 300 wide a link must stay under 200. A link that reported the whole
        // sentence as its box would fail here.
        EXPECT_LT(b[2], sentence[2] * 2 / 3);
        EXPECT_GE(b[0], sentence[0]);
        // One pixel is allowed for rounding at the right edge.
        EXPECT_LE(b[0] + b[2], sentence[0] + sentence[2] + 1);
    }
    // Different left edges show that each link has a place of its own, not one shared by both.
    EXPECT_NE(privacy->Box()[0], agreement->Box()[0]);

    main_->Press("install_setting");
    Settle();
    std::vector<Node> settings = Tree();
    ExpectNoIds(settings, Window().Root());
    const Node* combo = One(settings, "combo box", "Select Language");
    const Node* path = One(settings, "entry", "Installation Path");
    One(settings, "push button", "Browse");
    One(settings, "label", "Select Language :");
    ASSERT_TRUE(combo && path);
    EXPECT_EQ(combo->relations, "labelled by=Select Language :");
    EXPECT_EQ(path->relations, "labelled by=Installation Path:");
    EXPECT_TRUE(path->Has("editable") && path->Has("focusable")) << path->states;
    EXPECT_EQ(path->text, Window().GetText("install_file_path_edit"));
    EXPECT_FALSE(path->text.empty());
    // The drop-down has not been opened: its items have to be in the tree already.
    auto items = Find(settings, "list item", "English");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0]->Has("selected"));
    EXPECT_EQ(Find(settings, "list item", "Français").size(), 1u);

    // The names follow the language.
    main_->ApplyLanguage(FuntionImpl::LanguageValueOf("fr"));
    Settle();
    std::vector<Node> french = Tree();
    One(french, "push button", "Réduire");
    One(french, "push button", "Fermer");
    One(french, "entry", "Dossier d'installation");
}

TEST_F(AccessibilityTree, RunningFinishAndFailureViewsAndAMessageBox) {
    Open();
    EnterRunning();
    std::vector<Node> running = Tree();
    ExpectNoIds(running, Window().Root());
    const Node* bar = One(running, "progress bar", "Installation progress");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value, "40");
    One(running, "push button", "Hide");
    auto first = Find(running, "radio button", "Slide 1 of 3");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0]->Has("checked"));
    EXPECT_EQ(Find(running, "radio button", "Slide 3 of 3").size(), 1u);

    // The close button asks before cancelling: the box is read while it is up.
    Dump box;
    // The test counts on Press below not returning until the box is answered, so the reading is
    // done by an idle callback that the box's own loop runs. It waits for the box, starts the
    // dumper once, waits for its end, then stores the dump and answers.
    struct Hook {
        AccessibilityTree* test;
        std::unique_ptr<Running> run;
        Dump* into;
    } hook{this, nullptr, &box};
    // A callback that asks to continue is ready again at once. The low priority lets the dumper's
    // questions and the window's events go before it.
    guint watch = g_idle_add_full(
        G_PRIORITY_LOW,
        +[](gpointer h) -> gboolean {
            auto* hook = static_cast<Hook*>(h);
            if (!hook->test->presenter_.answer_) return G_SOURCE_CONTINUE;
            if (!hook->run) hook->run = hook->test->StartDumper();
            if (!hook->run->done) return G_SOURCE_CONTINUE;
            *hook->into = Finish(*hook->run);
            // The callback is taken out of the presenter before it is called, so a box raised
            // during the call would store its own answer without losing it.
            std::exchange(hook->test->presenter_.answer_, nullptr)(1);  // "Continue"
            return G_SOURCE_REMOVE;
        },
        &hook, nullptr);
    main_->Press("closebtn");
    // The watch points to locals of this test, so it is removed if it never got as far as storing
    // a dump.
    if (box.exit < 0 && box.output.empty()) g_source_remove(watch);
    ASSERT_EQ(box.exit, 0) << box.errors;
    std::vector<Node> boxTree = Parse(box.output);
    auto alerts = Find(boxTree, "dialog", "Arbelo Picture Reader");
    ASSERT_EQ(alerts.size(), 1u) << box.output;
    EXPECT_EQ(alerts[0]->description, "Are you sure to cancel installation?");
    const Node* cont = One(boxTree, "push button", "Continue");
    ASSERT_NE(cont, nullptr);
    // The harmless choice has the focus, so a hasty Enter does not cancel the installation.
    EXPECT_TRUE(cont->Has("focused")) << cont->states;

    main_->PostWindowMessage(MSG_INSTALL_FINISHED, 0);
    Settle();
    std::vector<Node> finish = Tree();
    ExpectNoIds(finish, Window().Root());
    One(finish, "label", "Installation Complete");
    One(finish, "push button", "Use Now");

    // The failure view needs a run that has not finished, hence a new session and window.
    Open();
    EnterRunning();
    main_->PostWindowMessage(MSG_INSTALL_ABORTED, 0);
    Settle();
    std::vector<Node> failure = Tree();
    ExpectNoIds(failure, Window().Root());
    One(failure, "label", "Installation failed");
    One(failure, "push button", "Try again");
    const Node* link = One(failure, "link", "installation package file");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->Has("focusable"));
}

}  // namespace

// Skipped throughout (no display, no bus): ctest's skip code, so that the
// run says skipped rather than passed.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    // One passed test is enough for the ordinary result: with one passed and one skipped the run
    // returns 0, with both skipped 77.
    if (result == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0) return 77;
    return result;
}

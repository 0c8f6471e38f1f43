// The window under Wayland: a compositor of our own without a display
// (weston's headless back end, mutter's headless mode or KWin's virtual one,
// as --compositor= says), the GTK back end in this process driven by
// synthesized events, and the real program's passive install. GTK may warn
// about nothing, and no window of ours may get a frame from the compositor.
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProgramControls.h"
#include "RecordingHandler.h"
#include "fakes/FakeOs.h"
#include "gtk/ComboPopup.h"
#include "gtk/GtkWindowSystem.h"
#include "gtk/ScreenWindow.h"
#include "support/SetupFolders.h"
#include "support/SimServer.h"
#include "toolkit/DirectorySkinPackage.h"
#include "WaylandCompositor.h"

namespace fs = std::filesystem;

namespace {

using wltest::ReadFile;
using wltest::Spawn;
using wltest::Wait;

// What the program asked of KWin's decoration protocol, read from its
// WAYLAND_DEBUG trace: the toplevels it made and the frame it asked for
// each, the client's own (1) or the compositor's (2).
struct DecorationRequests {
    int toplevels = 0, client = 0, server = 0;
};

DecorationRequests DecorationRequestsIn(const std::string& trace) {
    DecorationRequests seen;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        // The arrow marks requests the client sent; events from the compositor lack it and are
        // passed over.
        if (line.find(" -> ") == std::string::npos) continue;
        if (line.find(".get_toplevel(") != std::string::npos) ++seen.toplevels;
        if (line.find("org_kde_kwin_server_decoration@") == std::string::npos) continue;
        if (line.find(".request_mode(1)") != std::string::npos) ++seen.client;
        if (line.find(".request_mode(2)") != std::string::npos) ++seen.server;
    }
    return seen;
}

// Started once by main and shared by the tests, which read its name, folder, socket and log.
wltest::Compositor compositor;
bool compositorUp = false;

// GTK's own complaints, counted while the tests run in this process. The
// events a test makes carry no device (there is none to name), which GTK's
// event path reports; those are the test's, not the window's.
std::atomic<int> gtkComplaints{0};
// True only while a made-up event is being dispatched, so that complaints at other moments still
// count.
bool injecting = false;

GLogWriterOutput CountingWriter(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
    // A mask rather than a comparison, because the level can carry flag bits such as the fatal one
    // beside its severity.
    if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_ERROR)) == 0) {
        return g_log_writer_default(level, fields, n, nullptr);
    }
    // HANDLED tells GLib the message is dealt with, so it is dropped without being printed or
    // counted.
    if (injecting) return G_LOG_WRITER_HANDLED;
    ++gtkComplaints;
    return g_log_writer_standard_streams(level, fields, n, nullptr);
}

class WaylandWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the bodies may assume a live
        // compositor.
        if (!compositorUp) GTEST_SKIP() << compositor.name << " could not be started: " << compositor.why;
    }
};

// Walks one window through its life in this process: shown, settings opened, a language picked,
// closed. Each step waits for its visible result before the next, because mapping and resizing
// finish only as the main loop handles the compositor's replies.
TEST_F(WaylandWindow, MapsOpensTheSettingsAndChoosesALanguage) {
    platform::SystemClock clock;
    toolkit::DirectorySkinPackage package(OI_SKIN_DIR);
    auto system = gtkui::GtkWindowSystem::Create(package, clock, toolkit_test::ProgramFactory());
    ASSERT_NE(system, nullptr) << ReadFile(compositor.log);
    // Guards against a run that passes on some other GDK back end.
    ASSERT_TRUE(GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()));
    if (compositor.name == "weston") {
        EXPECT_EQ(gdk_display_get_default_seat(gdk_display_get_default()), nullptr) << "headless weston has no input";
    }
    // Declared before the window, so it is destroyed after it and the window never holds a
    // dangling handler.
    toolkit_test::RecordingHandler handler;
    std::unique_ptr<gtkui::ScreenWindow> window = system->CreateScreenWindow("InstallMainWnd.xml", &handler);
    ASSERT_NE(window, nullptr);
    // The test plays the program's part here: the window is 571 high with the settings selected
    // and 371 without, which the wait after the first click relies on.
    handler.onNotify = [&](const toolkit::Notification& n) {
        if (n.type == "selectchanged" && n.sender == "install_setting")
            window->ResizeWindow(window->IsSelected("install_setting") ? 571 : 371);
    };
    int draws = 0;
    // The unary plus turns the lambda into the plain function pointer G_CALLBACK can cast.
    // Returning FALSE lets drawing go on to other handlers.
    g_signal_connect_after(window->Surface(), "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer n) {
                               ++*static_cast<int*>(n);
                               return FALSE;
                           }),
                           &draws);
    window->ResizeWindow(371);
    window->CenterWindow();
    window->ShowWindow(true);
    // Mapped alone would not show that anything was painted, so at least one draw is required too.
    ASSERT_TRUE(system->RunModal([&] { return gtk_widget_get_mapped(window->Widget()) && draws > 0; }));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window->Widget())), "Arbelo Picture Reader");

    // No pointer exists: the events are made as the pointer would make them.
    auto click = [&](const char* name) {
        // The name must belong to a control of this window, as the result of Find is used
        // unchecked.
        const toolkit::Rect& r = window->Find(name)->Rectangle();
        GdkWindow* surface = gtk_widget_get_window(window->Surface());
        for (GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* e = gdk_event_new(type);
            // The middle of the control; dividing by 2.0 keeps halves, so edges 10 and 25 give
            // 17.5.
            const double x = (r.left + r.right) / 2.0, y = (r.top + r.bottom) / 2.0;
            if (type == GDK_MOTION_NOTIFY) {
                // gdk_event_free drops a reference to the event's window, so the event must own
                // one; without it the surface would lose a reference with each event.
                e->motion.window = GDK_WINDOW(g_object_ref(surface));
                e->motion.x = x;
                e->motion.y = y;
            } else {
                e->button.window = GDK_WINDOW(g_object_ref(surface));
                e->button.x = x;
                e->button.y = y;
                e->button.button = 1;
                e->button.time = GDK_CURRENT_TIME;
            }
            injecting = true;
            gtk_main_do_event(e);
            injecting = false;
            gdk_event_free(e);
        }
    };
    click("install_setting");
    ASSERT_TRUE(system->RunModal([&] { return gtk_widget_get_allocated_height(window->Surface()) == 571; }));
    EXPECT_TRUE(window->IsSelected("install_setting"));

    click("language_combox");
    GtkWidget* popup = gtkui::ComboPopup::Widget();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(system->RunModal([&] { return gtk_widget_get_mapped(popup); }));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(popup)), GTK_WINDOW(window->Widget()));
    // The popup holds the scroller, the scroller a viewport, and the viewport the list: GTK adds
    // the viewport itself because a list box cannot scroll on its own.
    GtkWidget* scroller = gtk_bin_get_child(GTK_BIN(popup));
    GtkWidget* list = gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(scroller))));
    ASSERT_TRUE(GTK_IS_LIST_BOX(list));
    // Index 4 is the fifth row. Emitting the signal chooses it without a pointer or key.
    g_signal_emit_by_name(gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 4), "activate");
    // Exactly one notification: a choice reported twice would fail here.
    ASSERT_EQ(handler.Of("notify:itemselect").size(), 1u);
    EXPECT_EQ(window->GetSelectedIndex("language_combox"), 4);
    EXPECT_EQ(gtkui::ComboPopup::Widget(), nullptr) << "choosing closes the list";

    window->CloseWindow(0);
    ASSERT_TRUE(system->RunModal([&] { return window->IsClosed(); }));
    // The counter is never reset, so this also covers complaints from before this test began.
    EXPECT_EQ(gtkComplaints.load(), 0) << "GTK warned or complained (see above)";
}

// Runs the real program as a child against a local simulated server, with its folders under a
// temporary root, then judges it by exit code, installed file and captured output.
TEST_F(WaylandWindow, PassiveInstallCompletesWithoutWarnings) {
    fakes::TempDir dir;
    const std::string root = dir.path();
    for (const char* sub : {"bin", "home", "cache", "state", "tmp", "Programs"})
        fs::create_directories(root + "/" + sub);
    fs::permissions(root + "/cache", fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(ONLINE_INSTALLER_PATH, root + "/bin/online-installer");
    // Lives to the end of the test, so it is there for the whole of the child's run.
    sim::SimServer sim;
    sim::ServeSamplePackage(sim, SAMPLE_PACKAGE_PATH);
    // The unnamed stream closes at the end of the statement, so the settings are on disk before
    // the program starts.
    std::ofstream(root + "/bin/qv_downloader.cfg") << sim::ProgramSettingsFor(sim, "", SAMPLE_PACKAGE_CA_FILE);
    fs::permissions(root + "/bin/qv_downloader.cfg",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // The compositor's runtime folder is the program's too: private, 0700.
    std::vector<std::string> env = {"HOME=" + root + "/home",
                                    "XDG_CACHE_HOME=" + root + "/cache",
                                    "XDG_STATE_HOME=" + root + "/state",
                                    "XDG_RUNTIME_DIR=" + compositor.runtime,
                                    "TMPDIR=" + root + "/tmp",
                                    "PATH=/usr/bin:/bin",
                                    "LANG=C.UTF-8",
                                    "GDK_BACKEND=wayland",
                                    "WAYLAND_DISPLAY=" + compositor.socket,
                                    "NO_AT_BRIDGE=1",
                                    "WAYLAND_DEBUG=client"};
    for (auto& v : support::SetupFolderVariables(root + "/share", root + "/state/online-installer/registry"))
        env.push_back(std::move(v));
    env.push_back(support::ProcessScopeVariable());
    // Takes both standard output and error, so GTK's warnings and the WAYLAND_DEBUG trace end up
    // in the same text and both checks below read it.
    const std::string out = root + "/output.txt";
    const pid_t pid = Spawn({root + "/bin/online-installer", "--yes", "--dir", root + "/Programs"}, env, out);
    ASSERT_GT(pid, 0);
    // Wait gives -1 for a program that had to be killed, so a hang fails here as well.
    EXPECT_EQ(Wait(pid), 0) << ReadFile(out);
    const std::string output = ReadFile(out);
    // Called only when the expectation below fails, as googletest evaluates the streamed message
    // just then.
    auto programLog = [&] {
        std::string text;
        std::error_code ec;
        // The error code goes to both the constructor and increment, so an unreadable folder ends
        // the walk instead of throwing out of a failure message.
        for (auto it = fs::recursive_directory_iterator(root + "/cache", ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->path().extension() == ".log") text += "--- " + it->path().string() + "\n" + ReadFile(it->path());
        return text;
    };
    EXPECT_TRUE(fs::exists(root + "/Programs/Corvalight/Arbelo Picture Reader/ArbeloPictureReader"))
        << programLog() << output;
    for (const char* complaint : {"CRITICAL", "WARNING", "assertion"})
        EXPECT_EQ(output.find(complaint), std::string::npos) << output;

    // Every window of ours draws its own frame; under KWin with a decoration
    // plug-in a server frame would be a second title bar above ours.
    const DecorationRequests asked = DecorationRequestsIn(output);
    EXPECT_GE(asked.toplevels, 1) << "no toplevel in the protocol trace";
    EXPECT_EQ(asked.server, 0) << "a window asked the compositor for its frame";
    if (compositor.name == "kwin") {
        // At least, not exactly, since a window may repeat its request: two toplevels with two or
        // three client requests pass, with one they fail.
        EXPECT_GE(asked.client, asked.toplevels) << "a toplevel did not say it draws its frame";
    }
}

}  // namespace

// InitGoogleTest takes its own flags out of argv first, so the loop sees what is left. The
// environment must be set before the first test opens GTK's display.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    compositor.name = "weston";
    // 13 is the length of "--compositor=", so "--compositor=kwin" leaves "kwin"; if the option is
    // repeated, the last one wins.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--compositor=", 13) == 0) compositor.name = argv[i] + 13;
    compositorUp = compositor.Start();
    if (!compositorUp)
        std::fprintf(stderr, "%s: the Wayland tests skip themselves: %s\n", compositor.name.c_str(),
                     compositor.why.c_str());
    if (compositorUp) {
        setenv("XDG_RUNTIME_DIR", compositor.runtime.c_str(), 1);
        setenv("WAYLAND_DISPLAY", compositor.socket.c_str(), 1);
        setenv("GDK_BACKEND", "wayland", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        // Without DISPLAY nothing here can reach an X server by mistake.
        unsetenv("DISPLAY");
        // GLib accepts a writer only once per process, so it is installed here rather than in each
        // test.
        g_log_set_writer_func(CountingWriter, nullptr, nullptr);
    }
    const int result = RUN_ALL_TESTS();
    // Also after a failed start, which can leave a runtime folder and a running process; the
    // tests' result is kept and returned.
    compositor.Stop();
    return result;
}

/*
 * Starts one of three headless compositors in a fresh temporary folder, waits until clients can
 * use it, and later ends it and deletes the folder. Start makes the folder, names the socket and
 * log, and hands over to the starter for the chosen compositor, which spawns it and fills in why
 * on failure. Weston announces itself on a datagram socket bound beforehand; mutter and KWin are
 * probed by connecting as a client until the needed globals are offered. Stop depends on the
 * compositor leading its own process group, and is needed after a failed Start too, since the
 * folder stays behind.
 */
#include "WaylandCompositor.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/ProcessWait.h"
#include "support/Spawn.h"

namespace fs = std::filesystem;

namespace wltest {

namespace {

constexpr int kRounds = 200;  // of 100 ms: 20 s for a compositor to come up

int BoundDatagramSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) return -1;
    // Only size() bytes are copied: the zeroed structure supplies the terminating zero, which is
    // why a path that fills sun_path completely is refused above.
    std::memcpy(address.sun_path, path.c_str(), path.size());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Waits for weston's "READY=1" on our notification socket: weston sends it
// once its socket listens and its shell is loaded, where the socket file
// alone appears a moment before anyone may connect.
bool WaitForReady(int notify, pid_t weston) {
    for (int round = 0; round < kRounds; ++round) {
        struct pollfd ready = {notify, POLLIN, 0};
        if (poll(&ready, 1, 100) > 0) {
            char buffer[4096];
            // A datagram without READY=1 does not end the wait, the next round listens again. The
            // text is searched rather than compared because one message may carry several lines.
            const ssize_t n = recv(notify, buffer, sizeof buffer - 1, 0);
            if (n > 0 && std::string(buffer, n).find("READY=1") != std::string::npos) return true;
        }
        // WNOHANG makes this return 0 while weston runs, so an early exit ends the wait at once
        // instead of after all rounds.
        if (waitpid(weston, nullptr, WNOHANG) == weston) return false;
    }
    return false;
}

// The set copies the name, as libwayland's string lasts only for the callback; an interface
// offered twice is kept once.
void Global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    static_cast<std::set<std::string>*>(data)->insert(interface);
}
// libwayland aborts when an event arrives for a null listener entry, so removal needs a function
// even with nothing to do.
void GlobalRemove(void*, wl_registry*, uint32_t) {}

// The globals the compositor offers now; empty when it cannot be reached.
std::set<std::string> Globals(const std::string& socketPath) {
    std::set<std::string> names;
    // An absolute path is used as it stands, so this process need not have XDG_RUNTIME_DIR
    // pointing at the compositor's folder.
    wl_display* display = wl_display_connect(socketPath.c_str());
    if (display == nullptr) return names;
    static const wl_registry_listener listener = {Global, GlobalRemove};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &names);
    // The registry's globals are sent before the roundtrip's reply, so the set is complete on
    // return; after an error it may be partial and is emptied.
    if (wl_display_roundtrip(display) < 0) names.clear();
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return names;
}

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& output,
            bool group) {
    return support::Spawn(argv, {.output = output, .env = &env, .newGroup = group});
}

int Wait(pid_t pid) { return support::FinishChild(pid); }  // -1: killed after three minutes

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Compositor::Start() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char folder[] = "/tmp/oi-wayland-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        why = "no runtime folder";
        return false;
    }
    runtime = folder;
    chmod(folder, 0700);
    // A bare name, which the compositor places under XDG_RUNTIME_DIR; WaitForGlobals joins the two
    // the same way.
    socket = "oi-" + name + "-" + std::to_string(getpid());
    log = runtime + "/" + name + ".log";
    if (name == "weston") return StartWeston();
    if (name == "mutter") return StartMutter();
    if (name == "kwin") return StartKwin();
    why = "no compositor named " + name;
    return false;
}

bool Compositor::StartWeston() {
    if (!Executable("/usr/bin/weston")) {
        why = "weston is not installed";
        return false;
    }
    const std::string notifyPath = runtime + "/notify";
    // Bound before weston is spawned, so that its message has somewhere to go however early it
    // comes.
    const int notify = BoundDatagramSocket(notifyPath);
    if (notify < 0) {
        why = "no notification socket";
        return false;
    }
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime, "PATH=/usr/bin:/bin", "NOTIFY_SOCKET=" + notifyPath};
    pid = Spawn({"/usr/bin/weston", "--backend=headless-backend.so", "--socket=" + socket, "--idle-time=0",
                 "--modules=systemd-notify.so"},
                env, log, true);
    // A failed spawn skips the wait.
    const bool up = pid > 0 && WaitForReady(notify, pid);
    close(notify);
    if (!up) why = "weston did not start: " + ReadFile(log);
    return up;
}

// mutter's headless mode, as GNOME's compositor without a display; it wants
// a session bus, which dbus-run-session gives it for its lifetime.
bool Compositor::StartMutter() {
    if (!Executable("/usr/bin/mutter") || !Executable("/usr/bin/dbus-run-session")) {
        why = "mutter or dbus-run-session is not installed";
        return false;
    }
    // HOME and the configuration lie in the runtime folder and GSettings stays in memory, so the
    // user's own settings neither shape the run nor get changed.
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime, "HOME=" + runtime,
                                          "XDG_CONFIG_HOME=" + runtime + "/config", "PATH=/usr/bin:/bin",
                                          "GSETTINGS_BACKEND=memory"};
    // The pid is that of dbus-run-session, with mutter below it; the process group lets Stop
    // signal both.
    pid = Spawn({"/usr/bin/dbus-run-session", "--", "/usr/bin/mutter", "--headless", "--wayland", "--no-x11",
                 "--wayland-display=" + socket, "--virtual-monitor", "1280x800"},
                env, log, true);
    if (pid > 0 && WaitForGlobals({"xdg_wm_base", "wl_compositor"})) return true;
    why = "mutter did not start: " + ReadFile(log);
    return false;
}

// KWin's virtual back end with whatever decoration plug-in is installed
// (Breeze in the suite). Debian's binary carries the cap_sys_resource file
// capability, which a container refuses to exec; a copy carries none. Its
// name stays kwin_wayland, which its Qt platform plug-in insists on.
bool Compositor::StartKwin() {
    const std::string installed = "/usr/bin/kwin_wayland";
    if (!Executable(installed)) {
        why = "kwin_wayland is not installed";
        return false;
    }
    const std::string copy = runtime + "/bin/kwin_wayland";
    std::error_code ec;
    fs::create_directories(runtime + "/bin", ec);
    if (!fs::copy_file(installed, copy, ec)) {
        why = "kwin_wayland could not be copied: " + ec.message();
        return false;
    }
    chmod(copy.c_str(), 0755);
    // Q selects KWin's QPainter compositing, which does without OpenGL.
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime, "HOME=" + runtime,
                                          "XDG_CONFIG_HOME=" + runtime + "/config", "PATH=/usr/bin:/bin",
                                          "KWIN_COMPOSE=Q"};
    pid = Spawn({copy, "--virtual", "--socket", socket, "--width", "1280", "--height", "800", "--no-lockscreen",
                 "--no-global-shortcuts", "--no-kactivities"},
                env, log, true);
    // The decoration manager is required as well, since the window test reads the frame
    // negotiation from that protocol.
    if (pid > 0 && WaitForGlobals({"xdg_wm_base", "org_kde_kwin_server_decoration_manager"})) return true;
    why = "kwin_wayland did not start: " + ReadFile(log);
    return false;
}

// Until the compositor offers every global named, or has ended.
bool Compositor::WaitForGlobals(const std::vector<std::string>& globals) {
    const std::string path = runtime + "/" + socket;
    for (int round = 0; round < kRounds; ++round) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            // The child has been reaped, so its number may be reused; -1 keeps Stop from
            // signalling it.
            pid = -1;
            return false;
        }
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            // The socket file can exist before connections are accepted; the set is then empty and
            // another round follows.
            const std::set<std::string> offered = Globals(path);
            if (std::all_of(globals.begin(), globals.end(), [&](const std::string& g) { return offered.count(g); }))
                return true;
        }
        // With no descriptors poll is just a 100 ms sleep.
        poll(nullptr, 0, 100);
    }
    return false;
}

void Compositor::Stop() {
    if (pid > 0) {
        // The negative number signals the whole group, which exists because the starters spawn
        // with group set.
        kill(-pid, SIGTERM);
        Wait(pid);
        pid = -1;
    }
    std::error_code ec;
    // Last, because a running compositor still uses its socket and log here. The path is empty
    // when Start could not make a folder.
    if (!runtime.empty()) fs::remove_all(runtime, ec);
}

}  // namespace wltest

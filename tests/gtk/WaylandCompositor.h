#pragma once
// A Wayland compositor of the test's own, headless, with a private runtime
// folder: weston, GNOME's mutter or KDE's kwin_wayland.
#include <sys/types.h>

#include <string>
#include <vector>

namespace wltest {

// Starts argv with env, standard output and error into output; in a process
// group of its own when group is set (the compositor and what it starts).
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& output,
            bool group = false);
int Wait(pid_t pid);
std::string ReadFile(const std::string& path);

struct Compositor {
    std::string name;     // "weston", "mutter" or "kwin"
    std::string runtime;  // XDG_RUNTIME_DIR, 0700, removed by Stop
    std::string socket;   // WAYLAND_DISPLAY
    std::string log;
    std::string why;  // when Start fails: why, in one line
    pid_t pid = -1;

    // Bounded: false (and why) when the compositor is missing or not up in 20 s.
    bool Start();
    void Stop();

private:
    bool StartWeston();
    bool StartMutter();
    bool StartKwin();
    bool WaitForGlobals(const std::vector<std::string>& globals);
};

}  // namespace wltest

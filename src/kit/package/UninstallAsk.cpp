/*
 * Puts the removal question to the user and turns the reply into an Answer. ThisProcessAskPlace
 * gathers where a question can appear; AskToRemove takes that as a parameter, prefers the terminal
 * and turns to a dialog program when there is a display. If neither way is open the result is
 * NobodyToAsk, kept apart from No so that the caller can tell silence from a refusal.
 */
#include "kit/package/UninstallAsk.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <vector>

extern char** environ;

namespace kitpkg {

namespace {

// Tries the folders in PATH order and returns the first executable match, or an empty string. With
// /usr/bin:bin:/opt it looks in /usr/bin and /opt and passes over bin.
std::string OnPath(const std::string& program, const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string folder = path.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder.front() != '/') continue;  // never a relative PATH entry
        const std::string file = folder + "/" + program;
        if (::access(file.c_str(), X_OK) == 0) return file;
    }
    return {};
}

// The dialog's exit status: 0 yes, 1 no; anything else, nobody answered.
Answer Dialog(const std::vector<std::string>& argv) {
    // posix_spawn needs a null-terminated pointer array. The pointers refer to argv's own strings,
    // so argv must stay unchanged until the spawn.
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, cargv.data(), environ) != 0) return Answer::NobodyToAsk;
    int status = 0;
    // A signal can interrupt the wait; EINTR therefore means wait again, not failure.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return Answer::NobodyToAsk;
    }
    if (!WIFEXITED(status)) return Answer::NobodyToAsk;
    if (WEXITSTATUS(status) == 0) return Answer::Yes;
    return WEXITSTATUS(status) == 1 ? Answer::No : Answer::NobodyToAsk;
}

}  // namespace

AskPlace ThisProcessAskPlace() {
    AskPlace place;
    place.terminal = ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') place.display = true;
    }
    const char* path = std::getenv("PATH");
    place.path = path != nullptr ? path : "/usr/bin:/bin";
    return place;
}

Answer AskToRemove(const std::string& name, const std::string& folder, const AskPlace& place) {
    const std::string question = "Remove " + name + " from " + folder + "?";
    if (place.terminal) {
        std::cerr << question << " [y/N] " << std::flush;
        std::string line;
        // End of input counts as no, and so does a reply outside the listed spellings, such as yES
        // or a y after a blank.
        if (!std::getline(std::cin, line)) return Answer::No;
        return line == "y" || line == "Y" || line == "yes" || line == "Yes" || line == "YES" ? Answer::Yes : Answer::No;
    }
    if (!place.display) return Answer::NobodyToAsk;
    if (const std::string zenity = OnPath("zenity", place.path); !zenity.empty())
        return Dialog({zenity, "--question", "--title=" + name, "--text=" + question});
    if (const std::string kdialog = OnPath("kdialog", place.path); !kdialog.empty())
        return Dialog({kdialog, "--title", name, "--yesno", question});
    return Answer::NobodyToAsk;
}

}  // namespace kitpkg

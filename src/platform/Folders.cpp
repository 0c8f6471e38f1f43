#include "platform/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

#include "log/Log.h"
#include "platform/Environment.h"
#include "platform/PrivateFiles.h"

namespace platform {
namespace fs = std::filesystem;

namespace {
std::string StripSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Reads XDG_DESKTOP_DIR from user-dirs.dirs ("$HOME/Desktop" form).
std::string DesktopFromUserDirs(const std::string& configHome, const std::string& home) {
    std::ifstream in(configHome + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DESKTOP_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
        if (!v.empty() && v.front() == '/') return StripSlash(v);
    }
    return {};
}
}  // namespace

LinuxFolders::LinuxFolders(const Environment& env) : env_(env) {}

std::string LinuxFolders::ExecutablePath() const {
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string LinuxFolders::ExecutableDir() const {
    return fs::path(ExecutablePath()).parent_path().string();
}

std::string LinuxFolders::PrivateFolderPath() const {
    if (geteuid() == 0) return "/var/cache/online-installer";
    auto c = env_.Get("XDG_CACHE_HOME");
    const bool usable = c && !c->empty() && c->front() == '/';  // a relative value is invalid
    return (usable ? StripSlash(*c) : Home() + "/.cache") + "/online-installer";
}

// A shared /tmp would let another local user create or swap our files first.
std::string LinuxFolders::TempFolder() const {
    const std::string folder = PrivateFolderPath();
    const std::string why = PreparePrivateFolder(folder);
    if (why.empty()) return folder;
    LogRefusedFolder(folder, why);
    return {};
}

namespace {
bool IsOurFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

std::string PasswordHome() {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_dir &&
        pw.pw_dir[0] == '/')
        return StripSlash(pw.pw_dir);
    // No shared folder such as /tmp: what we would make there others could swap.
    return ::geteuid() == 0 ? "/root" : std::string();
}
}  // namespace

// A HOME that is missing or another user's (sudo keeps the caller's) would
// put our private files and the install folder where that user can reach them.
std::string LinuxFolders::Home() const {
    auto h = env_.Get("HOME");
    if (h && !h->empty() && h->front() == '/') {
        const std::string home = StripSlash(*h);
        struct stat st {};
        if (::stat(home.c_str(), &st) == 0 && st.st_uid == ::geteuid()) return home;
    }
    return PasswordHome();
}

std::string LinuxFolders::DesktopFolder() const {
    const std::string home = Home();
    auto cfg = env_.Get("XDG_CONFIG_HOME");
    std::string configHome = (cfg && !cfg->empty()) ? *cfg : home + "/.config";
    std::string d = DesktopFromUserDirs(configHome, home);
    return d.empty() ? home + "/Desktop" : d;
}

std::string LinuxFolders::ProgramFilesFolder() const {
    return geteuid() == 0 ? "/opt" : Home() + "/.local/opt";
}

std::string LinuxFolders::RegistryFolder() const {
    if (geteuid() == 0) return "/var/lib/online-installer/registry";
    auto s = env_.Get("XDG_STATE_HOME");
    std::string base = (s && !s->empty()) ? StripSlash(*s) : Home() + "/.local/state";
    return base + "/online-installer/registry";
}

// An inherited runtime folder of another user (sudo -E) is theirs to plant
// links in: the lock file would be opened there as root.
std::string LinuxFolders::RuntimeFolder() const {
    auto r = env_.Get("XDG_RUNTIME_DIR");
    if (r && !r->empty() && IsOurFolder(StripSlash(*r))) return StripSlash(*r);
    return TempFolder();
}

void LogRefusedFolder(const std::string& folder, const std::string& why) {
    static auto* mutex = new std::mutex;  // never destroyed: used from any thread until the end
    static auto* last = new std::string;
    const std::string line = folder + ": " + why;
    {
        std::lock_guard<std::mutex> lock(*mutex);
        if (line == *last) return;  // once, not on every call
        *last = line;
    }
    LOG(INFO) << " Working folder refused, " << line;
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
}

}  // namespace platform

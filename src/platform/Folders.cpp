#include "platform/Folders.h"

#include <pwd.h>
#include <errno.h>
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

// The value of XDG_<name>_DIR in user-dirs.dirs ("$HOME/Desktop" or an
// absolute path, shell-quoted); the last assignment wins, as when the shell
// reads the file. Empty when the file names none.
std::string FromUserDirs(const std::string& configHome, const std::string& name, const std::string& home) {
    std::ifstream in(configHome + "/user-dirs.dirs");
    const std::string key = "XDG_" + name + "_DIR=";
    std::string line, found;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string v = line.substr(start + key.size());
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.pop_back();
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        std::string unquoted;
        for (size_t i = 0; i < v.size(); ++i) unquoted += v[i] == '\\' && i + 1 < v.size() ? v[++i] : v[i];
        if (unquoted == "$HOME" || unquoted.rfind("$HOME/", 0) == 0) unquoted = home + unquoted.substr(5);
        if (!unquoted.empty() && unquoted.front() == '/') found = StripSlash(unquoted);
    }
    return found;
}
}  // namespace

LinuxFolders::LinuxFolders(const Environment& env) : env_(env) {}

std::string LinuxFolders::ExecutablePath() const {
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string LinuxFolders::ExecutableDir() const { return fs::path(ExecutablePath()).parent_path().string(); }

std::string LinuxFolders::PrivateFolderPath() const {
    if (auto c = OurXdgFolder(env_, "XDG_CACHE_HOME")) return *c + "/online-installer";
    if (geteuid() == 0) return "/var/cache/online-installer";
    return Home() + "/.cache/online-installer";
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
}  // namespace

std::optional<std::string> OurXdgFolder(const Environment& env, const char* name) {
    auto v = env.Get(name);
    if (!v || v->empty() || v->front() != '/') return std::nullopt;  // a relative value is invalid
    const std::string folder = StripSlash(*v);
    // Not made yet: the nearest folder that exists decides who may make it.
    fs::path existing = folder;
    struct stat st {};
    while (::stat(existing.c_str(), &st) != 0) {
        if (errno != ENOENT || existing == existing.root_path()) {
            st = {};
            break;
        }
        existing = existing.parent_path();
    }
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) return folder;
    LogRefusedFolder(folder, std::string("not a folder of ours (") + name + ")");
    return std::nullopt;
}

namespace {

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

std::string LinuxFolders::UserDir(const std::string& name, const std::string& fallback) const {
    const std::string home = Home();
    const std::string configHome = OurXdgFolder(env_, "XDG_CONFIG_HOME").value_or(home + "/.config");
    std::string d = FromUserDirs(configHome, name, home);
    return d.empty() ? home + "/" + fallback : d;
}

std::string LinuxFolders::DesktopFolder() const { return UserDir("DESKTOP", "Desktop"); }

std::string LinuxFolders::DownloadFolder() const { return UserDir("DOWNLOAD", "Downloads"); }

std::string LinuxFolders::ProgramFilesFolder() const { return geteuid() == 0 ? "/opt" : Home() + "/.local/opt"; }

std::string LinuxFolders::RegistryFolder() const {
    if (auto s = OurXdgFolder(env_, "XDG_STATE_HOME")) return *s + "/online-installer/registry";
    if (geteuid() == 0) return "/var/lib/online-installer/registry";
    return Home() + "/.local/state/online-installer/registry";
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

bool MakeFolders(const std::string& path, std::vector<std::string>& made) {
    if (path.empty()) return false;
    std::vector<std::string> ours;
    // One mkdir per part: a part that another process made meanwhile is not ours.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (part.back() != '/' && ::mkdir(part.c_str(), 0777) == 0) ours.push_back(part);
        if (end == std::string::npos) break;
    }
    made.insert(made.end(), ours.rbegin(), ours.rend());
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool RemoveEmptyFolder(const std::string& path) { return !path.empty() && ::rmdir(path.c_str()) == 0; }

}  // namespace platform

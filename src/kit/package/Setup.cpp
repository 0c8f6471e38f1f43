/*
 * Runs a kit package's own program as setup or as uninstaller, whichever role the payload at its
 * end names. RunSetup parses the options, opens the log, reads the payload and hands over to
 * Installation or Uninstall. An Installation goes through fixed steps that record in one Written
 * list what they put on disk; a failed step has that list taken back, and a successful run stores
 * it in the uninstaller. Uninstall later reads the list from its own payload and removes it
 * through the same RemoveWritten. The exit code is the result throughout, and the log tells the
 * story.
 */
#include "kit/package/Setup.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include "kit/package/DesktopEntry.h"
#include "kit/package/PackageFormat.h"
#include "kit/package/ProductIds.h"
#include "kit/package/UninstallAsk.h"
#include "platform/AtomicFile.h"
#include "platform/Environment.h"
#include "platform/FileRegistry.h"
#include "platform/Folders.h"
#include "platform/ProgramFile.h"
#include "platform/Processes.h"
#include "platform/SystemInfo.h"

namespace kitpkg {

namespace fs = std::filesystem;

namespace {

// Name of the file WriteUninstaller puts in the install folder; CheckPayload refuses a payload
// entry of the same name, which would be overwritten.
constexpr char kUninstallerName[] = "uninstall";
constexpr int64_t kToolTimeoutMs = 60000;
// Files the desktop tools leave in the folders they index. RemoveWritten deletes them where
// nothing else is left, since they would keep rmdir from succeeding.
const char* const kToolCaches[] = {"mimeinfo.cache", "icon-theme.cache"};

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// Takes off one surrounding pair of quotes. The size check leaves a lone quote as it is, which
// would otherwise count as both first and last.
std::string Unquote(std::string s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

bool HasControl(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

std::string Now(const char* format, bool millis) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, format, &tm);
    std::string out = buf;
    if (millis) {
        // Taken from the same now as the seconds, so the two parts belong to one moment; %03d
        // keeps 7 ms as ".007".
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(ms));
        out += buf;
    }
    return out;
}

// Lines of "<date time.ms>   <text>"; failures also reach standard error.
class SetupLog {
public:
    bool Open(const std::string& path) {
        out_.open(path, std::ios::binary | std::ios::trunc);
        if (out_) Line("Log opened.");
        // Tested after the first line is written, so a file that opens but cannot be written
        // counts as a failure too.
        return static_cast<bool>(out_);
    }
    void Line(const std::string& text) {
        // Without /LOG no file is open: the first write fails and leaves the stream in an error
        // state, and from then on this returns at once. Callers need not ask whether there is a
        // log.
        if (!out_) return;
        out_ << Now("%Y-%m-%d %H:%M:%S", true) << "   " << text << "\n";
        // Flushed line by line so that the log is complete up to the last step if the process
        // dies.
        out_.flush();
    }
    // Returns the code it was given, so that a caller can log and leave in one statement.
    int Fail(int code, const std::string& text) {
        Line(text);
        Line("Setup ended with exit code " + std::to_string(code) + ".");
        std::cerr << "online-installer-setup: " << text << "\n";
        return code;
    }

private:
    std::ofstream out_;
};

// "/LOG" without a file: a new "Setup Log <date> #NNN.txt" in $TMPDIR.
std::string FreeLogName(const platform::Environment& env) {
    auto tmp = env.Get("TMPDIR");
    const std::string folder = tmp && !tmp->empty() ? *tmp : "/tmp";
    for (int n = 1; n < 1000; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "/Setup Log %s #%03d.txt", Now("%Y-%m-%d", false).c_str(), n);
        // O_EXCL makes finding and taking a name one step: two setups started together cannot both
        // get #001, the second moves on to #002. The empty file stays as the claim, and
        // SetupLog::Open writes into it.
        const int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return folder + name;
        }
    }
    // All 999 names are taken or the folder cannot be written; RunSetup takes the empty name as a
    // failure to log and goes on.
    return {};
}

std::string HomeFolder(const platform::Environment& env) {
    if (auto h = env.Get("HOME"); h && !h->empty()) return *h;
    // Without $HOME the password database decides, by the effective user, the same one DataHome
    // tests for root.
    const passwd* pw = ::getpwuid(::geteuid());
    return pw && pw->pw_dir ? pw->pw_dir : "/";
}

// The share folder the desktop reads: OI_SETUP_DATA_HOME when set (staging
// and tests), /usr/local/share for root, else $XDG_DATA_HOME.
std::string DataHome(const platform::Environment& env) {
    if (auto d = env.Get("OI_SETUP_DATA_HOME"); d && !d->empty()) return *d;
    if (::geteuid() == 0) return "/usr/local/share";
    if (auto d = platform::OurXdgFolder(env, "XDG_DATA_HOME")) return *d;
    return HomeFolder(env) + "/.local/share";
}

std::string RegistryFolder(const platform::Environment& env) {
    if (auto r = env.Get("OI_SETUP_REGISTRY"); r && !r->empty()) return *r;
    return platform::LinuxFolders(env).RegistryFolder();
}

// "bin/tool" gives {"bin", "tool"}. There is at least one part even for an empty name, so
// ExtractOne may use back() and size() - 1.
std::vector<std::string> Split(const std::string& name) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (true) {
        const size_t next = name.find('/', pos);
        // For the last part next is npos; the count is then far too large and substr cuts it at
        // the end of the text.
        parts.push_back(name.substr(pos, next - pos));
        if (next == std::string::npos) return parts;
        pos = next + 1;
    }
}

// Owns one descriptor and closes it on destruction; -1 means none. Copying is off because two
// owners would close the same number twice, perhaps after it was given to another file.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// What an installation wrote: what the uninstaller (or a failed run) takes away.
struct Written {
    std::vector<std::string> files;    // files and links
    std::vector<std::string> folders;  // removed only when left empty
};

// Opens the folder of parts[0, count) below root, making missing ones, never
// following a link: a link planted in the folder cannot redirect a write.
int OpenFolderBelow(int rootFd, const std::string& root, const std::vector<std::string>& parts, size_t count,
                    Written& written) {
    // The walk closes each folder as it steps into the next, so it starts on a duplicate and
    // leaves the caller's rootFd open. With count 0 the result is simply another descriptor of the
    // root.
    Fd fd(::dup(rootFd));
    std::string path = root;
    for (size_t i = 0; i < count && fd.get() >= 0; ++i) {
        path += "/" + parts[i];
        int next = ::openat(fd.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Only a missing folder is made. Other errors, such as a link or a file in the folder's
        // place, leave next at -1, which ends the loop and is returned.
        if (next < 0 && errno == ENOENT) {
            // EEXIST is no failure: someone else may have made the folder since the openat above.
            // The second openat still refuses it if it is a link.
            if (::mkdirat(fd.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) return -1;
            // Recorded as soon as it exists, so that a failure further down still takes it back.
            written.folders.push_back(path);
            next = ::openat(fd.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        fd.reset(next);
    }
    return fd.release();
}

// Also true for an empty folder; the unlink calls that follow then find nothing to do.
bool IsAloneCacheFolder(const std::string& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string n = e.path().filename().string();
        if (std::find(std::begin(kToolCaches), std::end(kToolCaches), n) == std::end(kToolCaches)) return false;
    }
    // A folder that cannot be read gives no entries either; without this test it would pass for
    // one holding only caches.
    return !ec;
}

// Files first, then folders deepest first and only when empty; a folder
// holding nothing but a desktop tool's cache of it goes too.
bool RemoveWritten(const Written& written, SetupLog& log) {
    bool ok = true;
    for (const auto& f : written.files) {
        // A file already gone counts as removed, so a user who deleted some files by hand still
        // gets a complete uninstall.
        if (::unlink(f.c_str()) == 0 || errno == ENOENT) {
            log.Line("Removed: " + f);
        } else {
            log.Line("Cannot remove " + f + ": " + std::strerror(errno));
            ok = false;
        }
    }
    std::vector<std::string> folders = written.folders;
    // A folder's path is longer than that of its parent, so sorting by length puts "/opt/Demo/lib"
    // before "/opt/Demo". Comparing equal lengths by text brings duplicates together, which unique
    // below needs; the steps do record some folders twice.
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a > b;
    });
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const auto& folder : folders) {
        if (IsAloneCacheFolder(folder))
            for (const char* cache : kToolCaches) ::unlink((folder + "/" + cache).c_str());
        // rmdir refuses a folder that still holds something, so files the user added stay. A
        // folder that remains does not change the result, which speaks of files only.
        if (::rmdir(folder.c_str()) == 0) log.Line("Removed folder: " + folder);
        else if (errno == ENOTEMPTY || errno == EEXIST) log.Line("Kept folder (not empty): " + folder);
    }
    return ok;
}

void RefreshDesktopCaches(const platform::Environment& env, const std::string& applications, const std::string& hicolor,
                          SetupLog& log) {
    // The folder must be the last argument of each command: the loop takes argv.back() as the
    // folder to look for and to log.
    const std::vector<std::vector<std::string>> tools = {
        {"update-desktop-database", "-q", applications},
        {"gtk-update-icon-cache", "-q", "-t", "-f", hicolor},
    };
    for (const auto& argv : tools) {
        std::error_code ec;
        if (!fs::is_directory(argv.back(), ec)) continue;
        const auto r = platform::RunCommand(env, argv, kToolTimeoutMs);
        // The tools are optional. A missing or failing one is logged and changes nothing about the
        // exit code.
        if (!r.started) log.Line(argv[0] + " not found, skipped");
        else log.Line(argv[0] + " " + argv.back() + ": exit code " + std::to_string(r.exitCode));
    }
}

// The product name becomes part of the key's last element, which is why ProductNameFault allows no
// backslash: it would split the key into further levels.
std::string UninstallKey(const std::string& product) {
    platform::LinuxSystemInfo system;
    return std::string("SOFTWARE\\") + (system.IsWow64() ? "WOW6432Node\\" : "") +
           "Microsoft\\Windows\\CurrentVersion\\Uninstall\\{" + product + "}_is1";
}

// The order is tied to the values array in WriteRecord, which pairs the two by index. Uninstall
// deletes by the same names, so a value added here is both written and removed.
const char* const kRecordValues[] = {"Inno Setup: Language", "Inno Setup: App Path", "InstallLocation",
                                     "DisplayName",          "DisplayVersion",       "UninstallString"};

// One run of the setup. It keeps references to the caller's path, payload, options and log, and
// icon_ points into that payload, so they must outlive it. The fields are filled step by step and
// later steps rely on them.
class Installation {
public:
    Installation(const std::string& self, const Payload& payload, const SetupOptions& options, SetupLog& log)
        : self_(self), payload_(payload), options_(options), log_(log) {}

    int Run() {
        using Step = int (Installation::*)();
        // The order matters. CheckPayload judges names and paths before anything is written,
        // CheckLinks needs the links on disk, the desktop entry needs the exePath_ that
        // MarkProgram sets, and the uninstaller comes after the steps whose files it has to list.
        // The record is last, so that it points to an uninstaller already in place.
        static const std::pair<const char*, Step> kSteps[] = {
            {"check the payload", &Installation::CheckPayload},
            {"decide the folders", &Installation::DecideFolders},
            {"extract the files", &Installation::Extract},
            {"check the links", &Installation::CheckLinks},
            {"mark the program executable", &Installation::MarkProgram},
            {"install the icon", &Installation::InstallIcon},
            {"write the desktop entry", &Installation::WriteDesktopEntry},
            {"write the uninstaller", &Installation::WriteUninstaller},
            {"write the uninstall record", &Installation::WriteRecord},
        };
        for (const auto& [name, step] : kSteps) {
            log_.Line(std::string("Step: ") + name);
            const int code = (this->*step)();
            if (code == kSetupOk) continue;
            // Empty while the first two steps run, so a refused payload or folder leaves nothing
            // to undo.
            if (!written_.files.empty() || !written_.folders.empty()) {
                log_.Line("Taking back what this run wrote");
                RemoveWritten(written_, log_);
            }
            return code;
        }
        RefreshDesktopCaches(env_, applications_, hicolor_, log_);
        log_.Line("Installation process succeeded.");
        log_.Line("Log closed.");
        return kSetupOk;
    }

private:
    int Fail(int code, const std::string& text) { return log_.Fail(code, text); }

    int CheckPayload() {
        const Manifest& m = payload_.manifest;
        // A missing key reads as empty, which the checks below report as a fault like any other.
        auto get = [&](const char* key) {
            auto it = m.find(key);
            return it == m.end() ? std::string() : it->second;
        };
        name_ = get("name"), id_ = get("id"), version_ = get("version"), exe_ = get("exe");
        categories_ = get("categories"), wmClass_ = get("wm_class");
        for (const std::string& why : {ProductNameFault(name_), DesktopIdFault(id_), VersionFault(version_),
                                       DesktopTextFault(categories_), DesktopTextFault(wmClass_)})
            if (!why.empty()) return Fail(kSetupNoPayload, "Damaged payload: " + why);
        log_.Line("Setup of " + name_ + " " + version_ + " (" + id_ + ")");
        if (!IsSafeRelativeName(exe_)) return Fail(kSetupUnsafeEntry, "Unsafe main program path: " + exe_);
        bool exeFound = false;
        // Entry 0 is passed over here and in Extract; the payload that WriteUninstaller makes
        // likewise begins with its manifest.
        for (size_t i = 1; i < payload_.entries.size(); ++i) {
            const Entry& e = payload_.entries[i];
            // The icon is not extracted under its entry name, InstallIcon builds the path from the
            // id, so the path checks below do not apply to it. With several icons the last one
            // counts.
            if (e.kind == Kind::Icon) {
                icon_ = &e;
                continue;
            }
            if (e.kind != Kind::File && e.kind != Kind::Folder && e.kind != Kind::Link)
                return Fail(kSetupUnsafeEntry, "Unexpected entry in an installer: " + e.name);
            if (!IsSafeRelativeName(e.name)) return Fail(kSetupUnsafeEntry, "Unsafe path in the payload: " + e.name);
            if (e.name == kUninstallerName) return Fail(kSetupUnsafeEntry, "The payload holds the uninstaller's name");
            // Judges the link by its target text alone, before it exists; CheckLinks looks at
            // where it really leads.
            if (e.kind == Kind::Link) {
                const auto target = ReadEntryData(self_, e);
                if (!target || !LinkStaysInside(e.name, *target))
                    return Fail(kSetupUnsafeEntry, "Link pointing out of the folder: " + e.name);
            }
            // A link may stand for the main program, a folder may not.
            exeFound = exeFound || (e.name == exe_ && e.kind != Kind::Folder);
        }
        if (!exeFound) return Fail(kSetupNoPayload, "Damaged payload: the main program " + exe_ + " is missing");
        if (!icon_) return Fail(kSetupNoPayload, "Damaged payload: no icon");
        return kSetupOk;
    }

    int DecideFolders() {
        std::string dir =
            options_.dir ? *options_.dir : platform::LinuxFolders(env_).ProgramFilesFolder() + "/" + name_;
        if (dir.empty() || HasControl(dir)) return Fail(kSetupBadCommandLine, "Unusable install folder: " + dir);
        // The path goes into the uninstaller and the registry, which are used later from other
        // working folders, so it must be absolute; Uninstall refuses recorded paths that are not.
        // From /home/u, "apps/./Demo/" becomes "/home/u/apps/Demo". The loop drops trailing
        // slashes, as names are joined with "/", but keeps a bare "/".
        dir_ = fs::absolute(dir).lexically_normal().string();
        while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
        dataHome_ = DataHome(env_);
        registryFolder_ = RegistryFolder(env_);
        applications_ = dataHome_ + "/applications";
        hicolor_ = dataHome_ + "/icons/hicolor";
        log_.Line("Dest dir: " + dir_);
        log_.Line("Language: " + options_.lang.value_or("en"));
        log_.Line("Tracking: " + options_.track.value_or("(none)"));
        log_.Line("Desktop data folder: " + dataHome_);
        return kSetupOk;
    }

    int Extract() {
        std::vector<std::string> made;
        if (!platform::MakeFolders(dir_, made)) return Fail(kSetupCannotWrite, "Cannot create the folder " + dir_);
        written_.folders = made;
        // Recorded even if the folder was there before the run; it is removed only when nothing is
        // left in it.
        written_.folders.push_back(dir_);
        // Entries are placed relative to this one descriptor, so they land in the same folder even
        // if its path is renamed meanwhile. The install folder itself may be reached through a
        // link; below it OpenFolderBelow follows none.
        Fd root(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (root.get() < 0)
            return Fail(kSetupCannotWrite, "Cannot open the folder " + dir_ + ": " + std::strerror(errno));
        for (size_t i = 1; i < payload_.entries.size(); ++i) {
            const Entry& e = payload_.entries[i];
            if (e.kind == Kind::Icon) continue;
            if (!ExtractOne(root.get(), e))
                return Fail(kSetupCannotWrite, "Cannot write " + dir_ + "/" + e.name + ": " + std::strerror(errno));
        }
        return kSetupOk;
    }

    // Puts one entry in place. On failure it returns false, and Extract words the message from
    // errno.
    bool ExtractOne(int rootFd, const Entry& e) {
        const auto parts = Split(e.name);
        const std::string path = dir_ + "/" + e.name;
        // Keeps the permission bits only: setuid, setgid and sticky from the payload are dropped.
        const uint32_t mode = e.mode & 0777;
        if (e.kind == Kind::Folder) {
            Fd fd(OpenFolderBelow(rootFd, dir_, parts, parts.size(), written_));
            written_.folders.push_back(path);
            // The owner keeps full access, since later entries may have to go into this folder:
            // 0555 becomes 0755.
            return fd.get() >= 0 && ::fchmod(fd.get(), mode | 0700) == 0;
        }
        // Everything but the last part is the parent: "bin/tool" opens "bin", and plain "tool"
        // opens the install folder itself.
        Fd parent(OpenFolderBelow(rootFd, dir_, parts, parts.size() - 1, written_));
        if (parent.get() < 0) return false;
        // The entry is built under a temporary name in its final folder, because a rename is
        // atomic only within one file system. The process id keeps parallel setups apart, and the
        // unlinkat clears what a crashed run with the same id may have left.
        const std::string tmp = ".oi-setup." + std::to_string(::getpid());
        ::unlinkat(parent.get(), tmp.c_str(), 0);
        bool ok = false;
        if (e.kind == Kind::Link) {
            const auto target = ReadEntryData(self_, e);
            ok = target && ::symlinkat(target->c_str(), parent.get(), tmp.c_str()) == 0;
        } else {
            // Only the owner can open the file until its data is complete. fchmod then sets the
            // final mode, which the umask does not narrow as it would in openat.
            Fd out(::openat(parent.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            ok = out.get() >= 0 && CopyEntryData(self_, e, out.get()) && ::fchmod(out.get(), mode) == 0;
        }
        // The rename swaps the name in one step: an older file or link there is replaced, not
        // written through, and a program still running from the old file keeps it.
        ok = ok && ::renameat(parent.get(), tmp.c_str(), parent.get(), parts.back().c_str()) == 0;
        if (!ok) {
            // unlinkat may change errno, which Extract still needs for its message.
            const int saved = errno;
            ::unlinkat(parent.get(), tmp.c_str(), 0);
            errno = saved;
            return false;
        }
        written_.files.push_back(path);
        log_.Line("Installing file: " + path);
        return true;
    }

    // Links were checked by their text; this catches chains of links that
    // together lead out of the folder.
    int CheckLinks() {
        std::error_code ec;
        const fs::path root = fs::canonical(dir_, ec);
        for (const auto& e : payload_.entries) {
            if (e.kind != Kind::Link) continue;
            // Resolves the link on disk through further links; weakly_canonical also accepts a
            // target that does not exist.
            const fs::path real = fs::weakly_canonical(dir_ + "/" + e.name, ec);
            // With the root /opt/Demo, a link ending at /opt/other gives "../other" and is
            // refused, while a file named "..data" inside passes. If the root could not be
            // resolved it is empty, rel comes out empty too, and the link is refused.
            const auto rel = real.lexically_relative(root).string();
            if (ec || rel.empty() || rel == ".." || rel.rfind("../", 0) == 0)
                return Fail(kSetupUnsafeEntry, "Link pointing out of the folder: " + e.name);
        }
        return kSetupOk;
    }

    int MarkProgram() {
        std::string why;
        // The mode is read and changed through this one descriptor, so both concern the same file
        // even if the name is replaced in between.
        const auto program = platform::ProgramFile::OpenInside(dir_, dir_ + "/" + exe_, why);
        struct stat st {};
        if (!program.IsOpen() || ::fstat(program.Fd(), &st) != 0)
            return Fail(kSetupCannotWrite, "Main program " + exe_ + " unusable: " + why);
        // Executable by whoever may read it.
        const mode_t mode = (st.st_mode & 07777) | S_IXUSR | ((st.st_mode & 0044) >> 2);
        // The read bits of group and others, shifted right by two, are their execute bits: 0644
        // becomes 0755 and 0640 becomes 0750. The owner gets execute in any case.
        if (::fchmod(program.Fd(), mode) != 0) return Fail(kSetupCannotWrite, "Cannot mark " + exe_ + " executable");
        exePath_ = dir_ + "/" + exe_;
        return kSetupOk;
    }

    // Writes data at path, making (and recording) its missing folders.
    bool WriteDataFile(const std::string& path, const std::string& data) {
        std::vector<std::string> made;
        if (!platform::MakeFolders(fs::path(path).parent_path().string(), made)) return false;
        // Recorded before the file is written, so that a failed write still has its new folders
        // taken back.
        written_.folders.insert(written_.folders.end(), made.begin(), made.end());
        if (!platform::ReplaceFileAtomically(path, data, 0644)) return false;
        written_.files.push_back(path);
        log_.Line("Installing file: " + path);
        return true;
    }

    int InstallIcon() {
        const auto png = ReadEntryData(self_, *icon_);
        const auto size = png ? PngSize(*png) : std::nullopt;
        // The size names the theme folder, such as "256x256", so it is read from the picture
        // itself. Data that cannot be read or is no PNG ends here as well.
        if (!size || size->first != size->second)
            return Fail(kSetupNoPayload, "Damaged payload: the icon is no square PNG");
        const std::string folder = std::to_string(size->first) + "x" + std::to_string(size->second);
        const std::string path = hicolor_ + "/" + folder + "/apps/" + id_ + ".png";
        if (!WriteDataFile(path, *png)) return Fail(kSetupCannotRegister, "Cannot write the icon " + path);
        return kSetupOk;
    }

    int WriteDesktopEntry() {
        const std::string path = applications_ + "/" + id_ + ".desktop";
        const std::string text =
            DesktopEntryText({name_, exePath_, id_, wmClass_, categories_, dir_ + "/" + kUninstallerName});
        if (!WriteDataFile(path, text)) return Fail(kSetupCannotRegister, "Cannot write the desktop entry " + path);
        return kSetupOk;
    }

    // The uninstaller is this program's own bytes with a record of what to
    // remove in place of the product.
    int WriteUninstaller() {
        const std::string path = dir_ + "/" + kUninstallerName;
        // Recorded before it is written, because the list goes into the file itself and the
        // uninstaller must remove itself too. If writing fails, RemoveWritten does not mind the
        // missing file.
        written_.files.push_back(path);
        for (const auto& e : payload_.entries)
            if (e.kind == Kind::Folder) written_.folders.push_back(dir_ + "/" + e.name);
        // What Uninstall reads back by key. The folders are stored, not worked out again, since
        // the environment variables that chose them may be different by then.
        const Manifest manifest = {{"role", "uninstall"},
                                   {"name", name_},
                                   {"id", id_},
                                   {"folder", dir_},
                                   {"registry_folder", registryFolder_},
                                   {"registry_key", UninstallKey(name_)},
                                   {"applications", applications_},
                                   {"hicolor", hicolor_}};
        const bool ok = platform::ReplaceFileAtomically(path, 0755, [&](std::FILE* out) {
            std::ifstream in(self_, std::ios::binary);
            std::string buf(1 << 16, '\0');
            // Copies the bytes before the payload, up to 64 KiB at a time: 150000 bytes go as
            // 65536, 65536 and 18928. A short read or write returns false and ends in the failure
            // below.
            for (uint64_t left = payload_.start; left > 0;) {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
                if (!in.read(buf.data(), static_cast<std::streamsize>(n)) || std::fwrite(buf.data(), 1, n, out) != n)
                    return false;
                left -= n;
            }
            PayloadWriter writer(out);
            writer.Add(Kind::Manifest, 0644, ".manifest", EncodeManifest(manifest));
            // The file type in the mode is what Uninstall sorts by: S_IFREG marks files and links
            // to unlink, S_IFDIR folders to remove when empty.
            for (const auto& f : written_.files) writer.Add(Kind::Remove, S_IFREG, f, {});
            for (const auto& f : written_.folders) writer.Add(Kind::Remove, S_IFDIR, f, {});
            return writer.Finish();
        });
        if (!ok) return Fail(kSetupCannotRegister, "Cannot write the uninstaller " + path);
        log_.Line("Uninstaller: " + path);
        return kSetupOk;
    }

    int WriteRecord() {
        platform::FileRegistry registry(registryFolder_);
        const std::string key = UninstallKey(name_);
        const auto hive = platform::Hive::LocalMachine;
        // In the order of kRecordValues. The uninstaller's path is quoted because the folder may
        // contain blanks and the value is a command line.
        const std::string values[] = {options_.lang.value_or("en"),
                                      dir_,
                                      dir_ + "/",
                                      name_,
                                      version_,
                                      "\"" + dir_ + "/" + kUninstallerName + "\""};
        bool ok = registry.CreateKey(hive, key);
        // ok in the condition stops at the first value that fails, and nothing is tried if the key
        // could not be made.
        for (size_t i = 0; ok && i < std::size(values); ++i)
            ok = registry.SetString(hive, key, kRecordValues[i], values[i]);
        if (!ok) return Fail(kSetupCannotRegister, "Cannot write the uninstall key " + key + " in " + registryFolder_);
        log_.Line("Uninstall key written: " + key);
        return kSetupOk;
    }

    platform::LinuxEnvironment env_;
    const std::string& self_;
    const Payload& payload_;
    const SetupOptions& options_;
    SetupLog& log_;
    const Entry* icon_ = nullptr;
    std::string name_, id_, version_, exe_, categories_, wmClass_;
    std::string dir_, exePath_, dataHome_, registryFolder_, applications_, hicolor_;
    Written written_;
};

// The flags are kept as typed, so they are compared in upper case again.
bool Quiet(const SetupOptions& options) {
    for (const auto& flag : options.flags)
        if (Upper(flag) == "/SILENT" || Upper(flag) == "/VERYSILENT") return true;
    return false;
}

// Takes back what the payload's record lists. The order is: ask, check the whole record, remove
// the files, then clean the registry and the desktop caches.
int Uninstall(const Payload& payload, const SetupOptions& options, SetupLog& log) {
    const Manifest& m = payload.manifest;
    auto get = [&](const char* key) {
        auto it = m.find(key);
        return it == m.end() ? std::string() : it->second;
    };
    log.Line("Uninstall of " + get("name") + " (" + get("id") + ") from " + get("folder"));
    if (!Quiet(options)) {
        const Answer answer = AskToRemove(get("name"), get("folder"), ThisProcessAskPlace());
        // Only a No stops the uninstall. When nobody can be asked it goes on, so it also works
        // without a desktop or terminal.
        if (answer == Answer::No) return log.Fail(kUninstallDeclined, "Uninstall cancelled by the user.");
        log.Line(answer == Answer::Yes ? "The user agreed to the uninstall." : "Nobody to ask: going on.");
    }
    Written written;
    for (const auto& e : payload.entries) {
        if (e.kind != Kind::Remove) continue;
        // A relative path would be removed relative to whatever the working folder is. The whole
        // record is read before RemoveWritten starts, so a damaged one removes nothing.
        if (e.name.empty() || e.name.front() != '/') return log.Fail(kSetupNoPayload, "Damaged record: " + e.name);
        (S_ISDIR(e.mode) ? written.folders : written.files).push_back(e.name);
    }
    // A failure is only remembered: the registry and the caches are still cleaned, and the exit
    // code tells of it at the end.
    bool ok = RemoveWritten(written, log);

    platform::FileRegistry registry(get("registry_folder"));
    // Deletes just the values the setup wrote; others under the same key stay.
    for (const char* value : kRecordValues)
        registry.DeleteValue(platform::Hive::LocalMachine, get("registry_key"), value);
    log.Line("Uninstall values removed from " + get("registry_key"));

    platform::LinuxEnvironment env;
    RefreshDesktopCaches(env, get("applications"), get("hicolor"), log);
    if (!ok) return log.Fail(kUninstallIncomplete, "Some files could not be removed");
    log.Line("Uninstall process succeeded.");
    log.Line("Log closed.");
    return kSetupOk;
}

}  // namespace

SetupOptions ParseSetupOptions(const std::vector<std::string>& args) {
    SetupOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only for comparing: values are cut from arg itself, so "/dir=/opt/Demo" gives
        // "/opt/Demo" with its case kept. An option given twice takes its last value. A bare /LOG
        // stores an empty name, unlike no /LOG at all, and /SPTRACK uses up the next argument, or
        // stores an empty text if it is the last.
        const std::string up = Upper(arg);
        if (up == "/VERYSILENT" || up == "/SILENT" || up == "/SP-" || up == "/NORESTART" || up == "/SUPPRESSMSGBOXES")
            o.flags.push_back(arg);
        else if (up.rfind("/DIR=", 0) == 0) o.dir = Unquote(arg.substr(5));
        else if (up.rfind("/LANG=", 0) == 0) o.lang = Unquote(arg.substr(6));
        else if (up == "/LOG") o.log = "";
        else if (up.rfind("/LOG=", 0) == 0) o.log = Unquote(arg.substr(5));
        else if (up == "/SPTRACK") o.track = i + 1 < args.size() ? args[++i] : std::string();
        else o.unknown.push_back(arg);
    }
    return o;
}

int RunSetup(const std::string& selfPath, const std::vector<std::string>& args) {
    const SetupOptions options = ParseSetupOptions(args);
    SetupLog log;
    platform::LinuxEnvironment env;
    // Comes before reading the payload so that a damaged package is logged too. A log that cannot
    // be written is reported, but does not stop the setup.
    if (options.log) {
        const std::string path = options.log->empty() ? FreeLogName(env) : *options.log;
        if (path.empty() || !log.Open(path))
            std::cerr << "online-installer-setup: cannot write the log " << path << "\n";
    }
    std::string line;
    for (const auto& a : args) line += (line.empty() ? "" : " ") + a;
    log.Line("Command line: " + line);
    // Unknown options are noted and otherwise ignored.
    for (const auto& u : options.unknown) log.Line("Unknown option: " + u);

    Payload payload;
    std::string why;
    if (ReadPayload(selfPath, payload, why) != ReadResult::Ok) return log.Fail(kSetupNoPayload, selfPath + ": " + why);
    // A manifest without a role gives an empty one, which matches neither case below and is
    // reported as damaged.
    const std::string role = payload.manifest.count("role") ? payload.manifest.at("role") : std::string();
    if (role == "install") return Installation(selfPath, payload, options, log).Run();
    if (role == "uninstall") return Uninstall(payload, options, log);
    return log.Fail(kSetupNoPayload, selfPath + ": damaged: unknown role \"" + role + "\"");
}

}  // namespace kitpkg

#include "platform/Processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/Environment.h"
#include "text/Text.h"

extern char** environ;

namespace platform {

namespace {

// --- program lookup and environment -------------------------------------

std::string FindInPath(const Environment& env, const std::string& program) {
    // A name with a slash is returned unchecked, so a wrong path shows up only as the error of the
    // exec. An empty result means not found.
    if (program.empty() || program.find('/') != std::string::npos) return program;
    auto path = env.Get("PATH");
    std::string dirs = (path && !path->empty()) ? *path : "/usr/local/bin:/usr/bin:/bin";
    std::stringstream ss(dirs);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        // An empty entry means the current folder.
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat st {};
        // Folders can pass the X_OK test as well, hence the check for a regular file.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
    return out;
}

void SetVar(std::vector<std::string>& env, const std::string& name, const std::string& value) {
    // The "=" is part of the prefix so that "HOME" does not match an entry such as "HOMEPATH=...".
    const std::string prefix = name + "=";
    for (auto& entry : env) {
        if (entry.rfind(prefix, 0) == 0) {
            entry = prefix + value;
            return;
        }
    }
    env.push_back(prefix + value);
}

// The user on whose behalf we run as root, with what the child needs.
struct UserDrop {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

std::optional<UserDrop> InvokingUser(const Environment& env, std::vector<std::string>& childEnv) {
    if (::geteuid() != 0) return std::nullopt;
    auto text = env.Get("SUDO_UID");
    if (!text || text->empty()) text = env.Get("PKEXEC_UID");
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    unsigned long uid = std::strtoul(text->c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || uid == 0 || uid > UINT_MAX) return std::nullopt;

    UserDrop drop;
    drop.uid = static_cast<uid_t>(uid);
    drop.gid = static_cast<gid_t>(uid);
    if (auto g = env.Get("SUDO_GID"); g && !g->empty())
        drop.gid = static_cast<gid_t>(std::strtoul(g->c_str(), nullptr, 10));

    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(drop.uid, &pw, buf.data(), buf.size(), &found) == 0 && found) {
        drop.gid = pw.pw_gid;
        int count = 64;
        std::vector<gid_t> groups(count);
        if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
            groups.resize(count);
            ::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count);
        }
        groups.resize(std::max(count, 0));
        drop.groups = groups;
        SetVar(childEnv, "HOME", pw.pw_dir);
        SetVar(childEnv, "USER", pw.pw_name);
        SetVar(childEnv, "LOGNAME", pw.pw_name);
    }
    // The user's session bus and runtime folder, so desktop programs find them.
    const std::string runtime = "/run/user/" + std::to_string(drop.uid);
    struct stat st {};
    if (::stat(runtime.c_str(), &st) == 0) {
        SetVar(childEnv, "XDG_RUNTIME_DIR", runtime);
        const std::string bus = runtime + "/bus";
        if (::stat(bus.c_str(), &st) == 0) SetVar(childEnv, "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus);
    }
    return drop;
}

// The pointers lead into the strings of v, so v must stay alive and unchanged while the result is
// in use. The null at the end is what the exec calls take as the end of the list.
std::vector<char*> CStrings(std::vector<std::string>& v) {
    std::vector<char*> out;
    out.reserve(v.size() + 1);
    for (auto& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// --- fork-based start (detached starts, helper commands) ----------------

struct ForkSpec {
    std::string exe;
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::string workingFolder;
    std::optional<UserDrop> drop;
    bool detach = false;  // own session, grandchild, never waited for
    int outFd = -1;       // standard output and error; -1: ours
    int exeFd = -1;       // exe must still be this open file when it runs
};

// No descriptor of ours beyond 0, 1 and 2 reaches a child: the log, a lock
// or a socket would otherwise outlive us in the product, with our rights.
// Marked close-on-exec rather than closed, so the error pipe and the program's
// descriptor stay usable until the exec itself.
void CloseOnExecAbove2() {
    // Falls back to marking descriptors one by one where the kernel lacks the call or the flag.
    // The loop ends at the limit for open files, or at 65536 when that limit is unknown or not
    // below it.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    const long max = ::sysconf(_SC_OPEN_MAX);
    const int limit = static_cast<int>(max > 0 && max < 65536 ? max : 65536);
    for (int fd = 3; fd < limit; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Blocked and ignored signals stay so across an exec, so without this a program would inherit our
// choices and might not react to SIGTERM, for example. The calls for SIGKILL and SIGSTOP fail,
// which does no harm because those two cannot be changed anyway.
void ResetSignalsInChild() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
}

[[noreturn]] void ChildFail(int errFd) {
    // errno is saved before another call can change it. The parent reads this int from the pipe in
    // ForkExec. _exit skips the exit handlers and stream buffers copied from the parent, which
    // would otherwise run or be written twice.
    int e = errno;
    ssize_t ignored = ::write(errFd, &e, sizeof e);
    (void)ignored;
    _exit(127);
}

// True while path itself (not a link to it) is the file open at fd. Run by
// path rather than fexecve: the kernel hands a script's interpreter the
// path, and a descriptor's /dev/fd name is gone by then.
// errno tells why not: the lookup's own error, else ESTALE.
bool SameFile(int fd, const char* path) {
    struct stat open {
    }, named{};
    if (::fstat(fd, &open) != 0 || ::lstat(path, &named) != 0) return false;
    if (S_ISREG(named.st_mode) && open.st_dev == named.st_dev && open.st_ino == named.st_ino) return true;
    errno = ESTALE;
    return false;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void RunChild(const ForkSpec& child, char* const* argv, char* const* envp, int devNull, int errFd) {
    ResetSignalsInChild();
    if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
    if (child.outFd >= 0) {
        ::dup2(child.outFd, STDOUT_FILENO);
        ::dup2(child.outFd, STDERR_FILENO);
    }
    if (child.drop) {
        if (::setgroups(child.drop->groups.size(), child.drop->groups.data()) != 0) ChildFail(errFd);
        if (::setgid(child.drop->gid) != 0) ChildFail(errFd);
        if (::setuid(child.drop->uid) != 0) ChildFail(errFd);
    }
    if (!child.workingFolder.empty() && ::chdir(child.workingFolder.c_str()) != 0) ChildFail(errFd);
    CloseOnExecAbove2();
    if (child.exeFd >= 0 && !SameFile(child.exeFd, child.exe.c_str())) ChildFail(errFd);
    ::execve(child.exe.c_str(), argv, envp);
    ChildFail(errFd);
}

// Returns the child's pid (0 for a detached start) or -1 with error set.
pid_t ForkExec(ForkSpec child, int* error) {
    *error = 0;
    // Both arrays are built before the fork, because allocating memory in the child could wait
    // forever for a lock that another thread held at that moment. child is held by value here,
    // which keeps the strings behind the pointers alive.
    auto argv = CStrings(child.argv);
    auto envp = CStrings(child.env);
    int errPipe[2];
    // O_CLOEXEC makes success visible: a working exec closes the write end and the parent reads 0
    // bytes, while a failed one sends its errno first.
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        *error = errno;
        return -1;
    }
    int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t pid = ::fork();
    if (pid < 0) {
        *error = errno;
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        if (devNull >= 0) ::close(devNull);
        return -1;
    }
    if (pid == 0) {
        ::close(errPipe[0]);
        if (child.detach) {
            ::setsid();
            // The second fork lets the middle process exit at once, so the grandchild is adopted
            // by another process and never becomes a zombie of ours. If this fork fails, its errno
            // takes the same way through the pipe.
            pid_t grandchild = ::fork();
            if (grandchild < 0) ChildFail(errPipe[1]);
            if (grandchild > 0) _exit(0);
        }
        RunChild(child, argv.data(), envp.data(), devNull, errPipe[1]);
    }
    ::close(errPipe[1]);
    if (devNull >= 0) ::close(devNull);
    if (child.detach) {
        // Reaps the middle process, which ends right after its fork. Whether the exec worked is
        // still learned from the pipe.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Waits until the exec has succeeded or failed. Our own write end has to be closed before
    // this, or the read would never see the end of the pipe.
    int childErr = 0;
    ssize_t n;
    do {
        n = ::read(errPipe[0], &childErr, sizeof childErr);
    } while (n < 0 && errno == EINTR);
    ::close(errPipe[0]);
    if (n == static_cast<ssize_t>(sizeof childErr)) {
        *error = childErr ? childErr : ECHILD;
        // The child has already given up, so it is reaped here; for a detached start that happened
        // above.
        if (!child.detach) {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        return -1;
    }
    return child.detach ? 0 : pid;
}

// A start in a session of its own, never waited for.
ForkSpec DetachedChild(const Environment& env, const std::vector<std::string>& argv, const std::string& workingFolder,
                       bool asInvokingUser) {
    ForkSpec child;
    child.argv = argv;
    child.env = CurrentEnvironment();
    // The environment is copied first, as InvokingUser changes entries in it. The caller still has
    // to set exe or exeFd.
    if (asInvokingUser) child.drop = InvokingUser(env, child.env);
    child.workingFolder = workingFolder;
    child.detach = true;
    return child;
}

// --- the started child ---------------------------------------------------

int DecodeStatus(int status) {
    // Uses the shell's convention for signals: an exit with 3 gives 3, and an end by SIGKILL,
    // number 9, gives 137. A program that itself exits with 137 looks the same.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

class LinuxProcess final : public Process {
public:
    explicit LinuxProcess(pid_t pid) : pid_(pid) {
        // Gives -1 where the kernel has no pidfd; Wait then looks every 10 ms instead of sleeping
        // until the end.
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd_ >= 0) ::fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
    }
    ~LinuxProcess() override {
        if (pidfd_ >= 0) ::close(pidfd_);
        std::lock_guard<std::mutex> lock(mutex_);
        if (!exitCode_) {
            // Not ended yet: reap it in the background so it leaves no zombie.
            pid_t pid = pid_;
            // The thread gets a copy of the pid and nothing else, because the object is gone long
            // before the child may end.
            std::thread([pid] {
                while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        }
    }
    int Id() const override { return pid_; }

    bool Wait(int64_t ms) override {
        if (Reaped()) return true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(ms, 0));
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0) return Reaped();
            int slice = static_cast<int>(std::min<int64_t>(left, pidfd_ >= 0 ? INT_MAX : 10));
            if (pidfd_ >= 0) {
                struct pollfd p {
                    pidfd_, POLLIN, 0
                };
                ::poll(&p, 1, slice);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(slice));
            }
            if (Reaped()) return true;
        }
    }

    std::optional<int> ExitCode() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return exitCode_;
    }

private:
    bool Reaped() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (exitCode_) return true;
        int status = 0;
        pid_t r;
        do {
            // WNOHANG returns 0 while the child runs, so the lock is held only for a moment and
            // ExitCode is not kept waiting.
            r = ::waitpid(pid_, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == pid_) {
            exitCode_ = DecodeStatus(status);
            return true;
        }
        return false;
    }

    pid_t pid_;
    int pidfd_ = -1;
    mutable std::mutex mutex_;
    std::optional<int> exitCode_;
};

std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string FileUri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

}  // namespace

std::string ExecutableBaseName(const std::string& exeLink, const std::string& cmdline) {
    std::string path = exeLink;
    const std::string deleted = " (deleted)";
    // Linux adds this ending to the exe link when the file was removed or replaced while running:
    // "/opt/app (deleted)" gives "app". The size test is strict, so a link made of nothing but the
    // ending stays whole.
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    if (path.empty()) path = std::string(cmdline.c_str());  // argv[0] ends at the first NUL
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// --- LinuxProcesses ------------------------------------------------------

LinuxProcesses::LinuxProcesses(const Environment& env, DesktopTools tools, std::string procRoot)
    : env_(env), tools_(std::move(tools)), procRoot_(std::move(procRoot)) {}

std::unique_ptr<Process> LinuxProcesses::StartArgs(const std::string& program, const std::vector<std::string>& rest,
                                                   const std::string& workingFolder, int* error) {
    int dummy = 0;
    int& err = error ? *error : dummy;
    err = 0;
    std::string exe = program.empty() ? std::string() : FindInPath(env_, program);
    if (exe.empty()) {
        err = ENOENT;
        return nullptr;
    }
    std::vector<std::string> args;
    // The child sees the name as it was given; the path found for it is used only to start it.
    args.push_back(program);
    args.insert(args.end(), rest.begin(), rest.end());
    auto argv = CStrings(args);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The folder changes before the program is started, so a relative program path is resolved
    // against workingFolder.
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // only 0, 1 and 2 reach the child
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Has the effect of ResetSignalsInChild. Without these flags the two sets above would be
    // ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: a file that is no program must fail, not run as a script.
    int rc = ::posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself and does not promise to set errno.
    if (rc != 0) {
        err = rc;
        return nullptr;
    }
    return std::make_unique<LinuxProcess>(pid);
}

bool LinuxProcesses::StartDetached(const std::vector<std::string>& argv, const std::string& workingFolder,
                                   bool asInvokingUser, int* error) {
    int dummy = 0;
    int& err = error ? *error : dummy;
    err = 0;
    if (argv.empty() || argv[0].empty()) {
        err = ENOENT;
        return false;
    }
    ForkSpec child = DetachedChild(env_, argv, workingFolder, asInvokingUser);
    child.exe = FindInPath(env_, argv[0]);
    if (child.exe.empty()) {
        err = ENOENT;
        return false;
    }
    // ForkExec gives 0 only after the exec has gone through, so true means that the program really
    // runs and not merely that a fork worked.
    return ForkExec(std::move(child), &err) == 0;
}

bool LinuxProcesses::StartDetachedFile(int fd, const std::string& path, const std::vector<std::string>& argv,
                                       const std::string& workingFolder, bool asInvokingUser, int* error) {
    int dummy = 0;
    int& err = error ? *error : dummy;
    err = 0;
    if (fd < 0 || argv.empty() || path.empty() || path.front() != '/') {
        err = EBADF;
        return false;
    }
    ForkSpec child = DetachedChild(env_, argv, workingFolder, asInvokingUser);
    child.exe = path;
    child.exeFd = fd;
    return ForkExec(std::move(child), &err) == 0;
}

namespace {
// The parent of pid, the field after the name in parentheses (which may hold
// blanks) of /proc/<pid>/stat; 0 when it cannot be read.
int ParentOf(int pid, const std::string& procRoot) {
    const std::string stat = ReadSmallFile(procRoot + "/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) return 0;
    return static_cast<int>(text::LeadingInt64(stat.substr(close + 4)));  // ") S <ppid>"
}
}  // namespace

bool DescendsFrom(int pid, int ancestor, const std::string& procRoot) {
    if (pid == ancestor) return false;
    for (int hops = 0; hops < 64 && pid > 1; ++hops) {
        pid = ParentOf(pid, procRoot);
        if (pid == ancestor) return true;
    }
    return false;
}

std::optional<std::vector<ProcessEntry>> LinuxProcesses::Snapshot() {
    DIR* dir = ::opendir(procRoot_.c_str());
    if (!dir) return std::nullopt;
    const int ancestor = static_cast<int>(text::LeadingInt64(env_.Get("OI_PROCESS_ANCESTOR").value_or("")));
    std::vector<ProcessEntry> out;
    while (struct dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (!*name || !std::all_of(name, name + std::strlen(name), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::string base = procRoot_ + "/" + name;
        std::string link;
        char buf[PATH_MAX];
        ssize_t len = ::readlink((base + "/exe").c_str(), buf, sizeof buf);
        if (len > 0) link.assign(buf, static_cast<size_t>(len));
        std::string cmdline = link.empty() ? ReadSmallFile(base + "/cmdline") : std::string();
        std::string exeName = ExecutableBaseName(link, cmdline);
        if (exeName.empty()) continue;
        const int pid = static_cast<int>(text::LeadingInt64(name));
        if (ancestor > 0 && !DescendsFrom(pid, ancestor, procRoot_)) continue;
        out.push_back({pid, exeName});
    }
    ::closedir(dir);
    return out;
}

bool LinuxProcesses::ShellOpen(const std::string& target, int* error) {
    // A file, a share or a custom scheme's handler would run what an answer
    // names; xdg-open takes no "--", and a web address never starts with "-".
    if (!text::IsHttpUrl(target)) {
        if (error) *error = EINVAL;
        return false;
    }
    return StartDetached({tools_.xdgOpen, target}, "", true, error);
}

bool LinuxProcesses::ShowInFileManager(const std::string& path) {
    const std::string uri = FileUri(path);
    auto viaGdbus = RunCommand(
        env_,
        {tools_.gdbus, "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
         "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems", "['" + uri + "']", ""},
        5000, true);
    if (viaGdbus.started && !viaGdbus.timedOut && viaGdbus.exitCode == 0) return true;
    auto viaDbusSend = RunCommand(
        env_,
        {tools_.dbusSend, "--session", "--print-reply", "--type=method_call", "--dest=org.freedesktop.FileManager1",
         "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems", "array:string:" + uri, "string:"},
        5000, true);
    if (viaDbusSend.started && !viaDbusSend.timedOut && viaDbusSend.exitCode == 0) return true;
    auto slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    return StartDetached({tools_.xdgOpen, folder}, "", true, nullptr);  // a folder of ours, not an address
}

bool LinuxProcesses::MarkExecutable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Adds the owner's bit and keeps the rest: 0644 becomes 0744. The result of chmod is not
    // needed, because the access call below checks what counts, whether we can execute the file.
    if ((st.st_mode & S_IXUSR) == 0) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IXUSR);
    return ::access(path.c_str(), X_OK) == 0;
}

// --- free helpers ----------------------------------------------------------

StepWaitResult WaitInSteps(Process* process, int64_t stepMs) {
    int counter = 0;
    for (;;) {
        if (process && process->Wait(stepMs)) return {true, counter, process->ExitCode()};
        if (counter > 240) return {false, counter, std::nullopt};
        ++counter;
    }
}

CommandResult RunCommand(const Environment& env, const std::vector<std::string>& argv, int64_t timeoutMs,
                         bool asInvokingUser) {
    CommandResult result;
    if (argv.empty()) {
        result.error = ENOENT;
        return result;
    }
    ForkSpec child;
    child.exe = FindInPath(env, argv[0]);
    if (child.exe.empty()) {
        result.error = ENOENT;
        return result;
    }
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }
    child.argv = argv;
    child.env = CurrentEnvironment();
    if (asInvokingUser) child.drop = InvokingUser(env, child.env);
    child.outFd = out[1];
    pid_t pid = ForkExec(std::move(child), &result.error);
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return result;
    }
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    for (;;) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        struct pollfd p {
            out[0], POLLIN, 0
        };
        int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = DecodeStatus(status);
    return result;
}

}  // namespace platform

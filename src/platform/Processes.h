#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Environment;

// A started child process. Destroying the handle does not stop the process;
// it is reaped in the background once it ends.
class Process {
public:
    virtual ~Process() = default;
    virtual int Id() const = 0;
    // Waits up to ms milliseconds for the process to end; true when it has
    // ended (at once on every later call). Never stops the process.
    virtual bool Wait(int64_t ms) = 0;
    // Once ended: its exit code, or 128 + the signal that ended it.
    virtual std::optional<int> ExitCode() const = 0;
};

struct ProcessEntry {
    int pid = 0;
    std::string name;  // base name of the executable
};

// Process creation, snapshot and the desktop's "open" actions. Safe from any
// thread. Every child starts with only descriptors 0, 1 and 2 of ours.
class Processes {
public:
    virtual ~Processes() = default;
    // Starts program with args as they are (no splitting: a path with
    // blanks or quotes reaches the child intact); args excludes argv[0],
    // which is program. A program without "/" is looked up in PATH.
    // workingFolder empty: ours. The child shares our environment. Nothing
    // on failure, with error set to errno.
    virtual std::unique_ptr<Process> StartArgs(const std::string& program, const std::vector<std::string>& args,
                                               const std::string& workingFolder, int* error) = 0;
    // Starts argv in a session of its own, never waited for. With
    // asInvokingUser, when we run as root on behalf of a user (sudo: SUDO_UID,
    // pkexec: PKEXEC_UID) the process runs with that user's rights and home.
    virtual bool StartDetached(const std::vector<std::string>& argv, const std::string& workingFolder,
                               bool asInvokingUser, int* error) = 0;
    // The same for the program open at fd (see ProgramFile.h), run by its
    // resolved path, so a script's interpreter can open it and finds itself
    // in $0: the child runs path only while it still names the file open at
    // fd (same device and inode, not a link), else the start fails with
    // ESTALE (or the path's lookup error) and nothing runs. argv[0] is the name the child sees. fd stays ours.
    virtual bool StartDetachedFile(int fd, const std::string& path, const std::vector<std::string>& argv,
                                   const std::string& workingFolder, bool asInvokingUser, int* error) = 0;
    // The running processes with the base names of their executables
    // (/proc/<pid>/exe, else argv[0] of /proc/<pid>/cmdline; kernel threads
    // are left out). Nothing when /proc cannot be read.
    virtual std::optional<std::vector<ProcessEntry>> Snapshot() = 0;
    // Opens an http or https address with the user's preferred program
    // (xdg-open, detached, with the invoking user's rights); anything else is
    // refused with EINVAL.
    virtual bool ShellOpen(const std::string& target, int* error) = 0;
    // Shows the file manager with path selected (org.freedesktop.FileManager1
    // through gdbus or dbus-send), else opens the folder that holds it.
    virtual bool ShowInFileManager(const std::string& path) = 0;
    // Lets the owner run a file that was downloaded (adds the owner's
    // execute bit); true when the file can be run by us afterwards.
    virtual bool MarkExecutable(const std::string& path) = 0;
};

// The programs the desktop actions call; tests point them elsewhere.
struct DesktopTools {
    std::string xdgOpen = "xdg-open";
    std::string gdbus = "gdbus";
    std::string dbusSend = "dbus-send";
};

// Whether pid descends from ancestor (not counting ancestor itself), by the
// parents procRoot names; a chain is followed at most 64 steps.
bool DescendsFrom(int pid, int ancestor, const std::string& procRoot = "/proc");

// The snapshot lists every process of the machine, unless OI_PROCESS_ANCESTOR
// names a pid: then only that process's descendants. Tests set it, so that a
// product another test has started is not "the product running" for theirs.
class LinuxProcesses final : public Processes {
public:
    explicit LinuxProcesses(const Environment& env, DesktopTools tools = {}, std::string procRoot = "/proc");
    std::unique_ptr<Process> StartArgs(const std::string& program, const std::vector<std::string>& args,
                                       const std::string& workingFolder, int* error) override;
    bool StartDetached(const std::vector<std::string>& argv, const std::string& workingFolder, bool asInvokingUser,
                       int* error) override;
    bool StartDetachedFile(int fd, const std::string& path, const std::vector<std::string>& argv,
                           const std::string& workingFolder, bool asInvokingUser, int* error) override;
    std::optional<std::vector<ProcessEntry>> Snapshot() override;
    bool ShellOpen(const std::string& target, int* error) override;
    bool ShowInFileManager(const std::string& path) override;
    bool MarkExecutable(const std::string& path) override;

private:
    const Environment& env_;
    DesktopTools tools_;
    std::string procRoot_;
};

// The wait of a started installer: steps of stepMs; after each unsuccessful
// step a counter that starts at 0 is raised, and once it already exceeds 240
// the wait has timed out. So a time-out comes after 242 unsuccessful steps
// and reports 241; an end reports the counter at that moment. Without a
// process every step fails at once. The process keeps running on time-out.
struct StepWaitResult {
    bool finished = false;
    int secondsWaited = 0;
    // Once finished: the exit code, or 128 + the signal that ended it;
    // nothing when there was no process or it has not ended.
    std::optional<int> exitCode;
};
StepWaitResult WaitInSteps(Process* process, int64_t stepMs = 1000);

// A short helper command run to its end with its output (standard output and
// error together). Used for systemctl and the desktop bus tools.
struct CommandResult {
    bool started = false;
    int error = 0;          // errno when it could not be started
    bool timedOut = false;  // killed after timeoutMs
    int exitCode = -1;
    std::string output;
};
CommandResult RunCommand(const Environment& env, const std::vector<std::string>& argv, int64_t timeoutMs,
                         bool asInvokingUser = false);

// The base name of an executable as seen in /proc: the link text of
// /proc/<pid>/exe (" (deleted)" removed), else the first NUL-terminated word
// of /proc/<pid>/cmdline; empty when both are empty.
std::string ExecutableBaseName(const std::string& exeLink, const std::string& cmdline);

}  // namespace platform

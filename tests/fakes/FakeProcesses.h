#pragma once
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Os.h"
#include "platform/Processes.h"

namespace fakes {

// A process that ends after a set number of unsuccessful waits. No time
// passes in a wait, so a 242-step time-out runs at once.
class FakeProcess final : public platform::Process {
public:
    // waitsBeforeEnd < 0: never ends.
    FakeProcess(int pid, int waitsBeforeEnd, int exitCode)
        : pid_(pid), waitsBeforeEnd_(waitsBeforeEnd), exitCode_(exitCode) {}
    int Id() const override { return pid_; }
    bool Wait(int64_t ms) override;
    std::optional<int> ExitCode() const override;
    int Waits() const { return waits_; }

private:
    int pid_;
    int waitsBeforeEnd_;
    int exitCode_;
    std::atomic<int> waits_{0};
    std::atomic<bool> ended_{false};
};

// Records every start and desktop action; installs itself into
// platform::Os() for its lifetime. Set the public members before the code
// under test runs.
class FakeProcesses final : public platform::Processes {
public:
    struct StartCall {
        std::string program, workingFolder;
        std::vector<std::string> args;
    };
    struct DetachedCall {
        std::vector<std::string> argv;
        std::string workingFolder;
        bool asInvokingUser = false;
        std::string file;  // StartDetachedFile: the file its descriptor named
    };

    FakeProcesses();
    ~FakeProcesses() override;
    FakeProcesses(const FakeProcesses&) = delete;
    FakeProcesses& operator=(const FakeProcesses&) = delete;

    std::unique_ptr<platform::Process> StartArgs(const std::string& program, const std::vector<std::string>& args,
                                                 const std::string& workingFolder, int* error) override;
    bool StartDetached(const std::vector<std::string>& argv, const std::string& workingFolder, bool asInvokingUser,
                       int* error) override;
    bool StartDetachedFile(int fd, const std::string& path, const std::vector<std::string>& argv,
                           const std::string& workingFolder, bool asInvokingUser, int* error) override;
    std::optional<std::vector<platform::ProcessEntry>> Snapshot() override;
    bool ShellOpen(const std::string& target, int* error) override;
    bool ShowInFileManager(const std::string& path) override;
    bool MarkExecutable(const std::string& path) override;

    // Behaviour.
    int startError = 0;      // non-zero: StartArgs fails with this errno
    int waitsBeforeEnd = 0;  // of every started process; < 0: never ends
    int exitCode = 0;
    int detachedError = 0;  // non-zero: StartDetached and ShellOpen fail with it
    bool showInFileManagerOk = true;
    bool markExecutableOk = true;
    std::optional<std::vector<platform::ProcessEntry>> snapshot = std::vector<platform::ProcessEntry>{};

    // What happened, in order.
    std::vector<StartCall> Starts() const;
    std::vector<DetachedCall> Detached() const;
    std::vector<std::string> Opened() const;  // ShellOpen targets
    std::vector<std::string> Shown() const;   // ShowInFileManager paths
    std::vector<std::string> MadeExecutable() const;

private:
    platform::Processes* saved_;
    mutable std::mutex mutex_;
    int nextPid_ = 5000;
    std::vector<StartCall> starts_;
    std::vector<DetachedCall> detached_;
    std::vector<std::string> opened_, shown_, madeExecutable_;
};

}  // namespace fakes

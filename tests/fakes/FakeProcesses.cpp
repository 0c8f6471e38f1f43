#include "fakes/FakeProcesses.h"

#include <unistd.h>

namespace fakes {

// With waitsBeforeEnd_ at 2, two calls return false and the third ends the process; with 0 the
// first call ends it. The time argument is ignored, and waits_ counts only the unsuccessful calls.
bool FakeProcess::Wait(int64_t) {
    if (ended_) return true;
    if (waitsBeforeEnd_ >= 0 && waits_ >= waitsBeforeEnd_) {
        ended_ = true;
        return true;
    }
    ++waits_;
    return false;
}

// Only Wait can end the process, so there is no exit code until a Wait has returned true, even
// when waitsBeforeEnd_ is 0.
std::optional<int> FakeProcess::ExitCode() const {
    if (!ended_) return std::nullopt;
    return exitCode_;
}

FakeProcesses::FakeProcesses()
    : saved_(platform::ReplaceService<platform::Processes>(&platform::Services::processes, this)) {}

FakeProcesses::~FakeProcesses() { platform::ReplaceService(&platform::Services::processes, saved_); }

std::unique_ptr<platform::Process> FakeProcesses::StartArgs(const std::string& program,
                                                            const std::vector<std::string>& args,
                                                            const std::string& workingFolder, int* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    starts_.push_back({program, workingFolder, args});
    if (error) *error = startError;
    if (startError != 0) return nullptr;
    return std::make_unique<FakeProcess>(nextPid_++, waitsBeforeEnd, exitCode);
}

bool FakeProcesses::StartDetached(const std::vector<std::string>& argv, const std::string& workingFolder,
                                  bool asInvokingUser, int* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The file field stays empty, as no descriptor is involved.
    detached_.push_back({argv, workingFolder, asInvokingUser, {}});
    if (error) *error = detachedError;
    return detachedError == 0;
}

bool FakeProcesses::StartDetachedFile(int fd, const std::string&, const std::vector<std::string>& argv,
                                      const std::string& workingFolder, bool asInvokingUser, int* error) {
    // The file the descriptor names, as the product would run it.
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    std::lock_guard<std::mutex> lock(mutex_);
    detached_.push_back({argv, workingFolder, asInvokingUser, n > 0 ? std::string(target, n) : std::string()});
    if (error) *error = detachedError;
    return detachedError == 0;
}

std::optional<std::vector<platform::ProcessEntry>> FakeProcesses::Snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The default is a list with no processes, which differs from an empty optional, where there
    // is no list at all.
    return snapshot;
}

bool FakeProcesses::ShellOpen(const std::string& target, int* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    opened_.push_back(target);
    if (error) *error = detachedError;
    return detachedError == 0;
}

bool FakeProcesses::ShowInFileManager(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The path is recorded whatever result the test has chosen; MarkExecutable does the same.
    shown_.push_back(path);
    return showInFileManagerOk;
}

bool FakeProcesses::MarkExecutable(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    madeExecutable_.push_back(path);
    return markExecutableOk;
}

std::vector<FakeProcesses::StartCall> FakeProcesses::Starts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return starts_;
}

std::vector<FakeProcesses::DetachedCall> FakeProcesses::Detached() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return detached_;
}

std::vector<std::string> FakeProcesses::Opened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
}

std::vector<std::string> FakeProcesses::Shown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
}

std::vector<std::string> FakeProcesses::MadeExecutable() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return madeExecutable_;
}

}  // namespace fakes

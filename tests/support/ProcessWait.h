#pragma once
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <optional>

// Bounded waits for one process named by its pid, through a pidfd: another
// process of the same name elsewhere on the machine never answers for it.
namespace support {

// True once the process has ended (a zombie counts), false when limit passed
// first. A pid that no longer names a process has ended.
inline bool WaitUntilEnded(pid_t pid, std::chrono::milliseconds limit) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;
    struct pollfd ended = {fd, POLLIN, 0};
    int polled;
    do polled = ::poll(&ended, 1, static_cast<int>(limit.count()));
    while (polled < 0 && errno == EINTR);
    ::close(fd);
    return polled > 0;
}

// Waits up to limit for a child of ours to end and reaps it: its exit code,
// or 128 + the signal that ended it; nothing when it still runs.
inline std::optional<int> WaitForChild(pid_t pid, std::chrono::milliseconds limit) {
    if (!WaitUntilEnded(pid, limit)) return std::nullopt;
    int status = 0;
    pid_t got;
    do got = ::waitpid(pid, &status, 0);
    while (got < 0 && errno == EINTR);
    if (got != pid) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A test's wait for a child that must end by itself: its exit code, or,
// when it still runs after limit, -1 once it is killed (the caller's
// expectation on the code then fails and names what it waited for).
inline int FinishChild(pid_t pid, std::chrono::milliseconds limit = std::chrono::minutes(3)) {
    if (auto code = WaitForChild(pid, limit)) return *code;
    ::kill(pid, SIGKILL);
    (void)WaitForChild(pid, std::chrono::minutes(1));
    return -1;
}

}  // namespace support

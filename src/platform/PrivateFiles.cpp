/*
 * Reads, writes and copies files and prepares folders with checks on links, type, owner and mode.
 * Files are opened first and examined through the descriptor, so the checks and the reading
 * concern the same file even if its path changes meanwhile. Reasons for a refusal come back as
 * text, and the loops carry on after interrupted calls and short writes.
 */
#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace platform {

namespace {
std::string Octal(mode_t mode) {
    char buf[16];
    // The mask drops the file type bits: 0100664 is shown as "0664".
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

std::string OwnerText(uid_t uid) { return "owned by uid " + std::to_string(uid) + ", not by us"; }
}  // namespace

namespace {
std::string OwnedFileProblem(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return OwnerText(st.st_uid);
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return "writable by group or others (mode " + Octal(st.st_mode) + ")";
    return {};
}
}  // namespace

bool ReadOwnedFile(const std::string& path, std::string& text, std::string& why) {
    text.clear();
    why.clear();
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; OwnedFileProblem then
    // refuses it as not regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // With O_NOFOLLOW a link as the last component gives ELOOP.
        if (errno == ELOOP) why = "a symbolic link";
        else if (errno != ENOENT && errno != ENOTDIR) why = std::strerror(errno);
        return false;
    }
    why = OwnedFileProblem(fd);
    char buf[4096];
    while (why.empty()) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = std::strerror(errno);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    // A read that fails midway must not leave the caller with half a text.
    if (!why.empty()) text.clear();
    return why.empty();
}

std::string PreparePrivateFolder(const std::string& folder) {
    if (folder.empty() || folder.front() != '/') return "not an absolute path";
    const std::filesystem::path parent = std::filesystem::path(folder).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    // The last folder is made by mkdir so that it has its narrow mode from the start. EEXIST is no
    // failure, because the checks below judge an existing folder. Trouble with the parents is not
    // looked at above, as mkdir then fails with a reason.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    if (st.st_uid != ::geteuid()) return OwnerText(st.st_uid);
    // A folder with mode 0755 is refused: 0755 & 077 leaves 055.
    if (st.st_mode & 077) return "open to group or others (mode " + Octal(st.st_mode) + ")";
    return {};
}

int OpenNoFollow(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }

namespace {
// copy_file_range where the file system can, plain reads and writes elsewhere.
bool CopyAll(int in, int out) {
    bool kernelCopy = true;
    char buf[1 << 16];
    for (;;) {
        ssize_t n;
        if (kernelCopy) {
            // Null offsets make the call use and advance both file positions, so if it gives way
            // to plain reads and writes, these continue where it stopped.
            n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
        } else {
            n = ::read(in, buf, sizeof buf);
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) return false;
                done += w;
            }
        }
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
    }
}
}  // namespace

bool WriteFileNoFollow(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        ok = w > 0;
        if (ok) done += static_cast<size_t>(w);
    }
    // close can report a write error that came late, so its result counts. It stands first so that
    // the descriptor is closed even when ok is false.
    return ::close(fd) == 0 && ok;
}

bool CopyPrivately(const std::string& src, const std::string& dst) {
    const int in = OpenNoFollow(src);
    if (in < 0) return false;
    ::unlink(dst.c_str());
    // O_EXCL makes the open fail if something has appeared at dst since the unlink.
    const int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    bool ok = out >= 0 && CopyAll(in, out);
    ::close(in);
    if (out >= 0) ok = ::close(out) == 0 && ok;
    // Removes a partial copy.
    if (!ok) ::unlink(dst.c_str());
    return ok;
}

}  // namespace platform

#include "platform/ProgramFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// realpath allocates the result with malloc, hence the free deleter. An empty string means
// failure.
std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
    return real ? std::string(real.get()) : std::string();
}

// "/opt/app" gives "/opt", then "/"; "/" gives itself, so a climbing loop must stop there on its
// own.
std::string Parent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The deepest part of path that exists, resolved; empty when none does.
std::string DeepestExisting(std::string path) {
    while (!path.empty()) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) return RealPath(path);
        // Only a missing part moves the search up; another error, such as EACCES, ends it with an
        // empty result.
        if (errno != ENOENT && errno != ENOTDIR) return {};
        path = Parent(path);
    }
    return {};
}

std::string FolderFault(const std::string& part, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return part + " is not a folder";
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return part + " belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)) return part + " is writable by group or others";
    return {};
}

}  // namespace

std::string UnsafeFolderReason(const std::string& folder) {
    if (folder.empty() || folder.front() != '/') return "not an absolute path: " + folder;
    std::string part = DeepestExisting(folder);
    if (part.empty()) return "cannot be resolved: " + folder;
    for (;;) {
        struct stat st {};
        if (::lstat(part.c_str(), &st) != 0) return part + ": " + std::strerror(errno);
        if (std::string why = FolderFault(part, st); !why.empty()) return why;
        if (part == "/") return {};
        part = Parent(part);
    }
}

bool UserCanMakeFolder(const std::string& folder) {
    if (folder.empty() || folder.front() != '/') return false;
    std::string part = folder;
    while (!part.empty()) {
        struct stat st {};
        if (::stat(part.c_str(), &st) == 0) return S_ISDIR(st.st_mode) && ::access(part.c_str(), W_OK | X_OK) == 0;
        if (errno != ENOENT) return false;
        part = Parent(part);
    }
    return false;
}

ProgramFile::~ProgramFile() {
    if (fd_ >= 0) ::close(fd_);
}

ProgramFile::ProgramFile(ProgramFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    // Leaves one owner, so the descriptor is closed once.
    other.fd_ = -1;
}

ProgramFile& ProgramFile::operator=(ProgramFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

ProgramFile ProgramFile::OpenInside(const std::string& folder, const std::string& path, std::string& why) {
    ProgramFile file;
    const std::string root = RealPath(folder);
    const std::string real = RealPath(path);
    if (root.empty() || real.empty()) {
        why = "cannot be resolved: " + path;
        return file;
    }
    // The trailing slash keeps "/opt/app2/x" from matching the root "/opt/app".
    const std::string prefix = root == "/" ? root : root + "/";
    if (real.compare(0, prefix.size(), prefix) != 0 || real.size() == prefix.size()) {
        why = path + " leads outside " + root;
        return file;
    }
    // The resolved path has no links left; one swapped in since is refused.
    const int fd = ::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = real + ": " + std::strerror(errno);
        return file;
    }
    struct stat st {};
    // O_NONBLOCK lets the open of a FIFO return at once, to be turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = real + " is not a regular file";
        return file;
    }
    file.fd_ = fd;
    file.path_ = real;
    return file;
}

bool ProgramFile::MarkExecutable() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    if (st.st_mode & S_IXUSR) return true;
    // The mask drops the file type bits: 0100644 becomes 0744.
    return ::fchmod(fd_, (st.st_mode & 07777) | S_IXUSR) == 0;
}

}  // namespace platform

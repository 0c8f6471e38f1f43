#pragma once
#include <string>

// The install folder and the program started from it: nobody but us (or
// root) may be able to change either between our check and the start.
namespace platform {

// Why folder cannot hold an installation, or empty when it can. Every part
// of it that exists, from the folder itself up to "/", links resolved, must
// be owned by us or root and closed to writes by group and others unless
// its sticky bit is set (as /tmp's is). Parts that do not exist yet are made
// by us and are not checked.
std::string UnsafeFolderReason(const std::string& folder);

// True when we can make folder and write into it: the deepest part of it
// that exists is a folder we may write and enter.
bool UserCanMakeFolder(const std::string& folder);

// A program inside a folder, opened once: every later step (marking it
// executable, starting it) goes through this descriptor, never the path.
class ProgramFile {
public:
    ProgramFile() = default;
    ~ProgramFile();
    ProgramFile(ProgramFile&& other) noexcept;
    ProgramFile& operator=(ProgramFile&& other) noexcept;
    ProgramFile(const ProgramFile&) = delete;
    ProgramFile& operator=(const ProgramFile&) = delete;

    // Opens path when it resolves (links followed) to a regular file below
    // folder. On failure the result is not open and why says what was wrong.
    static ProgramFile OpenInside(const std::string& folder, const std::string& path, std::string& why);

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // The resolved path that was opened.
    const std::string& Path() const { return path_; }
    // Adds the owner's execute bit, through the descriptor.
    bool MarkExecutable() const;

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace platform

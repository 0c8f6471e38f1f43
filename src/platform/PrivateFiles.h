#pragma once
#include <string>

// Files and folders that another local user must not be able to plant or
// swap: ownership and mode checks, and opens that never follow a link.
namespace platform {

// Reads a file that only we (or root) can have written: a regular file, not
// a link, owned by us or root, not writable by group or others. False when
// it is missing (why stays empty), unfit or unreadable (why says so).
bool ReadOwnedFile(const std::string& path, std::string& text, std::string& why);

// Makes folder (parents as needed, the last one with mode 0700) and checks
// it with lstat: a real folder, owned by us, closed to group and others.
// Empty when it can be used, else why not; an unfit folder is left alone.
std::string PreparePrivateFolder(const std::string& folder);

// Opens for reading, never following a link in the last component. -1 and
// errno on failure.
int OpenNoFollow(const std::string& path);

// Creates or truncates path and writes text, never through a link. False
// on failure.
bool WriteFileNoFollow(const std::string& path, const std::string& text);

// Copies src to dst (created anew with mode 0700; a file or link already
// there is removed first), both without following links. False on failure.
bool CopyPrivately(const std::string& src, const std::string& dst);

}  // namespace platform

#pragma once
#include <string>

namespace FuntionImpl {

// MD5 of a file as 32 lower-case hex digits; the digest of no data when the
// file cannot be read.
std::string FileMd5Hex(const std::string& path);

// 1 when the file's digest equals expectedA or expectedB (exact,
// case-sensitive), else 0. With a marker, writes the package record file
// path + ".db": marker, "###", digest, no line end.
int checkMD5(const std::string& path, const std::string& expectedA, const std::string& expectedB,
             const std::string& marker);

}  // namespace FuntionImpl

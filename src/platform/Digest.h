#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Bytes as lower-case hex digits, two per byte.
std::string LowerHex(const unsigned char* bytes, size_t size);
// MD5 of data as 32 lower-case hex digits; empty if OpenSSL fails.
std::string Md5Hex(std::string_view data);

}  // namespace platform

#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "text/Text.h"

// Pure text helpers of the reporting library.
namespace weblog {

// Keeps letters, digits and ! & ' ( ) * - . = _ ~; every other byte becomes
// "%" and two lower-case hexadecimal digits.
std::string PercentEncodeQuery(const std::string& text);
// RFC 3986 component encoding (unreserved characters kept, upper-case hex),
// for values we put into our own query strings.
std::string PercentEncodeValue(const std::string& text);

struct GuidBytes {
    uint32_t data1 = 0;
    uint16_t data2 = 0, data3 = 0;
    std::array<uint8_t, 8> data4{};
};
// A random (version 4) GUID; nothing when no randomness is available.
std::optional<GuidBytes> NewGuid();
// "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
std::string FormatUserGuid(const GuidBytes& g);
// "%08X%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X" (the third group lower-case)
std::string FormatSessionId(const GuidBytes& g);

// First blank-separated word of a text; empty when there is none.
std::string FirstWord(const std::string& text);
using text::Trim;

}  // namespace weblog

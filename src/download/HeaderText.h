#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "text/Text.h"

// Helpers for raw HTTP header text ("Name: value\r\n" lines). Header names are
// matched case-insensitively at the start of a line: HTTP/2 and some servers
// send lower-case names, and a name inside another header's value must not match.
namespace download_detail {

// Position of the first line at or after from that starts with name (which
// includes its colon), or npos.
size_t FindHeaderLine(std::string_view text, std::string_view name, size_t from = 0);
// The text from pos to the next CR LF (or LF, or the end).
std::string TextToLineEnd(std::string_view text, size_t pos);
using text::StartsWithNoCase;
using text::Trim;
inline int64_t ParseLeadingInt64(std::string_view s) { return text::LeadingInt64(s); }

}  // namespace download_detail

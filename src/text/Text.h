#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The small string helpers every subsystem needs; ASCII only, no locale.
namespace text {

inline constexpr std::string_view kBlanks = " \t\r\n\v\f";

// s without leading and trailing characters of chars.
std::string Trim(std::string_view s, std::string_view chars = kBlanks);
// s without trailing characters of chars.
std::string TrimEnd(std::string_view s, std::string_view chars = kBlanks);
std::string Lower(std::string_view s);
bool EqualNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);

// An address that starts with "http://" or "https://", in any letter case.
bool IsHttpUrl(std::string_view url);

// The decimal number at the start of s, after blanks; with sign, a leading
// '+' or '-' is taken too. Stops at the first other character. 0 when there
// are no digits or the number does not fit.
int64_t LeadingInt64(std::string_view s, bool sign = false);

// A size for people, as the console's progress line shows it: "512.0 KB",
// "12.3 MB", "1.50 GB".
std::string SizeText(int64_t bytes);

}  // namespace text

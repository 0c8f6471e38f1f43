/*
 * ASCII string helpers: trimming, case folding, prefix tests, number reading and size text. They
 * share no state, and the case-blind functions go through LowerChar, which changes A to Z alone
 * and leaves other bytes as they are.
 */
#include "text/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace text {

namespace {
char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string Trim(std::string_view s, std::string_view chars) {
    const size_t b = s.find_first_not_of(chars);
    if (b == std::string_view::npos) return {};
    // A kept character exists at b, so the search from the end cannot fail here.
    return std::string(s.substr(b, s.find_last_not_of(chars) - b + 1));
}

std::string TrimEnd(std::string_view s, std::string_view chars) {
    const size_t e = s.find_last_not_of(chars);
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), LowerChar);
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerChar(x) == LowerChar(y); });
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualNoCase(s.substr(0, prefix.size()), prefix);
}

bool IsHttpUrl(std::string_view url) { return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"); }

int64_t LeadingInt64(std::string_view s, bool sign) {
    size_t i = s.find_first_not_of(kBlanks);
    if (i == std::string_view::npos) return 0;
    bool negative = false;
    // Without sign, a '-' stays in place and the unsigned parse finds no digits, so "-5" gives 0.
    if (sign && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    uint64_t v = 0;
    const char* first = s.data() + i;
    const auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
    if (ec != std::errc() || end == first) return 0;
    // The negative range reaches one further: "-9223372036854775808" is accepted, while the same
    // digits without the minus give 0.
    const uint64_t limit = static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0);
    if (v > limit) return 0;
    // Negating as unsigned avoids signed overflow for INT64_MIN, whose magnitude no int64_t can
    // hold.
    return negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

std::string SizeText(int64_t bytes) {
    char out[32];
    // The unit is chosen before rounding, so 1048575 bytes read "1024.0 KB"; 512 bytes read "0.5
    // KB".
    if (bytes >= 1024LL * 1024 * 1024) std::snprintf(out, sizeof out, "%.2f GB", bytes / 1073741824.0);
    else if (bytes >= 1024 * 1024) std::snprintf(out, sizeof out, "%.1f MB", bytes / 1048576.0);
    else std::snprintf(out, sizeof out, "%.1f KB", bytes / 1024.0);
    return out;
}

}  // namespace text

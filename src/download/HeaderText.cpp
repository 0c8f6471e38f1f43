#include "download/HeaderText.h"

#include <cctype>
#include <limits>

namespace download_detail {

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

size_t FindHeaderLine(std::string_view text, std::string_view name, size_t from) {
    size_t pos = from;
    // Move to the start of a line.
    if (pos > 0 && pos <= text.size() && text[pos - 1] != '\n') {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) return std::string_view::npos;
        pos = nl + 1;
    }
    while (pos < text.size()) {
        if (StartsWithNoCase(text.substr(pos), name)) return pos;
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return std::string_view::npos;
}

std::string TextToLineEnd(std::string_view text, size_t pos) {
    if (pos >= text.size()) return {};
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    if (end > pos && text[end - 1] == '\r') --end;
    return std::string(text.substr(pos, end - pos));
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

int64_t ParseLeadingInt64(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    int64_t v = 0;
    bool any = false;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        any = true;
        const int d = s[i] - '0';
        if (v > (std::numeric_limits<int64_t>::max() - d) / 10) return 0;  // not a size we can hold
        v = v * 10 + d;
    }
    return any ? v : 0;
}

}  // namespace download_detail

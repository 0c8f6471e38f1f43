#include "download/HeaderText.h"

namespace download_detail {

size_t FindHeaderLine(std::string_view text, std::string_view name, size_t from) {
    size_t pos = from;
    // Move to the start of a line.
    if (pos > 0 && pos <= text.size() && text[pos - 1] != '\n') {
        // A start inside a line skips to the next: in "A: 1\r\nB: 2\r\n", from 2 moves to 6.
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
    // Drops one CR at most; leading blanks stay for the caller to trim.
    if (end > pos && text[end - 1] == '\r') --end;
    return std::string(text.substr(pos, end - pos));
}

}  // namespace download_detail

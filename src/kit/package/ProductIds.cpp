/*
 * Checks the texts that identify a product before they end up in file names, registry keys and
 * desktop entries. The checks are independent and keep no state; each returns the first reason
 * against its value, worded for a message, or an empty string. They work on bytes, and lengths are
 * counted in bytes as well.
 */
#include "kit/package/ProductIds.h"

#include <cctype>

namespace kitpkg {

namespace {
bool HasControl(const std::string& s) {
    // The unsigned type matters: as a signed char, UTF-8 bytes from 0x80 up would be negative and
    // count as below 0x20.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// isalnum is undefined for negative values other than EOF, hence the cast.
bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
}  // namespace

std::string ProductNameFault(const std::string& name) {
    if (name.empty()) return "the product name is empty";
    if (HasControl(name)) return "the product name holds a control character";
    if (name.find_first_of("\\/") != std::string::npos) return "the product name holds \"\\\" or \"/\"";
    if (name.size() > 200) return "the product name is longer than 200 bytes";
    return {};
}

std::string DesktopIdFault(const std::string& id) {
    if (id.empty() || id.size() > 255) return "not a desktop file id: empty or longer than 255 bytes";
    size_t elements = 0, pos = 0;
    // The bound is <= so that a trailing dot is seen: for "org." pos becomes 4, the size, and the
    // part found there is empty.
    while (pos <= id.size()) {
        const size_t dot = id.find('.', pos);
        const std::string part = id.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        if (part.empty()) return "not a desktop file id: an empty element (reverse DNS like org.example.Product)";
        if (IsDigit(part.front())) return "not a desktop file id: element \"" + part + "\" starts with a digit";
        for (char c : part)
            if (!IsAlnum(c) && c != '_' && c != '-')
                return "not a desktop file id: element \"" + part + "\" holds a character other than A-Z a-z 0-9 _ -";
        ++elements;
        if (dot == std::string::npos) break;
        pos = dot + 1;
    }
    if (elements < 2) return "not a desktop file id: reverse DNS needs at least two elements (org.example.Product)";
    return {};
}

std::string VersionFault(const std::string& version) {
    if (version.empty() || version.size() > 64) return "not a version: empty or longer than 64 bytes";
    size_t i = 0, numbers = 0;
    while (true) {
        const size_t start = i;
        while (i < version.size() && IsDigit(version[i])) ++i;
        if (i == start)
            return "not a version: expected a number at byte " + std::to_string(start + 1) + " (like 1.2.3)";
        ++numbers;
        // Only the first three numbers may take a dot along. In "1.2.3.4.5" the scan stops before
        // ".5", which is then reported as unexpected. A dot with no number after it, as in "1.",
        // fails on the next round at byte 3.
        if (i < version.size() && version[i] == '.' && numbers < 4) {
            ++i;
            continue;
        }
        break;
    }
    if (i == version.size()) return {};
    if (version[i] != '-' && version[i] != '+' && version[i] != '~')
        return "not a version: unexpected \"" + version.substr(i) + "\" (like 1.2.3 or 1.2.3-beta1)";
    // Steps over the sign and checks in one go that something follows: "1.2-" ends here.
    if (++i == version.size()) return "not a version: an empty suffix";
    for (; i < version.size(); ++i)
        if (!IsAlnum(version[i]) && version[i] != '.')
            return "not a version: the suffix holds \"" + version.substr(i, 1) + "\"";
    return {};
}

// The reasons name no subject, so the caller has to put its own words before them.
std::string DesktopTextFault(const std::string& text) {
    if (text.empty()) return "empty";
    if (HasControl(text)) return "holds a control character";
    return {};
}

}  // namespace kitpkg

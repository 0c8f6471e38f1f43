/*
 * Turns byte counts into short text in two steps: formatSizeParts splits the count into units, and
 * formatSize parses that string again to show the largest unit with a fraction from the next one.
 */
#include "download/formatSize.h"

#include <cctype>
#include <cmath>
#include <sstream>

namespace FuntionImpl {

// 1610612736 gives "1G512M". Units with nothing left are omitted, and zero or a negative count
// gives an empty string.
std::string formatSizeParts(int64_t bytes) {
    constexpr int64_t kG = 1073741824, kM = 1048576, kK = 1024;
    std::string out;
    int64_t rest = bytes;
    if (rest > kG) {
        out += std::to_string(rest / kG) + "G";
        rest %= kG;
    }
    if (rest > kM) {
        out += std::to_string(rest / kM) + "M";
        rest %= kM;
    }
    if (rest > kK) {
        out += std::to_string(rest / kK) + "K";
        rest %= kK;
    }
    if (rest > 0) out += std::to_string(rest) + "B";
    return out;
}

std::string formatSize(int64_t bytes) {
    if (bytes == 0) return "0.00B";
    const std::string parts = formatSizeParts(bytes);
    static const char kUnits[] = {'G', 'M', 'K', 'B'};
    for (int u = 0; u < 4; ++u) {
        const size_t at = parts.find(kUnits[u]);
        if (at == std::string::npos) continue;
        // The whole number is the run of digits just before the unit letter.
        size_t begin = at;
        while (begin > 0 && std::isdigit(static_cast<unsigned char>(parts[begin - 1]))) --begin;
        const double whole = std::stod(parts.substr(begin, at - begin));
        double fraction = 0;
        if (u < 3) {
            // Only the directly following unit counts: "1G5K" has no M part, so the result is
            // "1G".
            const size_t next = parts.find(kUnits[u + 1], at + 1);
            if (next != std::string::npos) {
                const double part = std::stod(parts.substr(at + 1, next - at - 1));
                // Rounds down to hundredths: for "1K512B", 512 / 1024 gives 0.5 and the text
                // "1.5K"; for "1G3M", 3 / 1024 gives 0 and the text "1G".
                fraction = std::floor(part / 1024.0 * 100.0) / 100.0;
            }
        }
        std::ostringstream text;
        text << whole + fraction << kUnits[u];
        return text.str();
    }
    return "0.00B";
}

}  // namespace FuntionImpl

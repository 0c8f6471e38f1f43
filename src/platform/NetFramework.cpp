#include "platform/NetFramework.h"

#include <cstdlib>
#include <fstream>

#include "log/Log.h"
#include "platform/Os.h"
#include "platform/Registry.h"
#include "text/Text.h"

namespace platform {

std::string GetInstalledNetVersion() {
    auto v = Os().registry->GetString(Hive::LocalMachine, kNetFrameworkKey, "Version");
    if (!v || v->size() >= 260) return {};
    return *v;
}

std::string ReadNeededNetVersion(const std::string& folder) {
    std::ifstream in(folder + "/NetFrameCheck.db", std::ios::binary);
    if (!in) return {};
    std::string line;
    bool first = true;
    bool inSettings = false;
    // Each line keeps its line end, as the text-mode reading of the file gives it.
    while (std::getline(in, line)) {
        if (!in.eof()) line += '\n';
        // Turns CR LF into a bare LF. A last line without a line end gets none.
        if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') line.erase(line.size() - 2, 1);
        if (first) {
            first = false;
            if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        }
        if (line.size() < 3) continue;
        if (line.find("[Settings]") != std::string::npos) {
            inSettings = true;
            continue;
        }
        if (line.find("[Text]") != std::string::npos) break;
        if (!inSettings) continue;
        auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        // The key has to fill the line from its first character up to "=", so a blank before or
        // after it makes it a different key.
        if (line.compare(0, eq, "NetFrameworkVersion") == 0) return line.substr(eq + 1);
    }
    return {};
}

std::array<long, 4> ParseNetVersion(const std::string& text) {
    std::array<long, 4> out{0, 0, 0, 0};
    size_t start = 0;
    // "4.5.50709" gives {4, 5, 50709, 0}. The "<=" lets a dot at the very end yield an empty last
    // piece.
    for (int k = 0; k < 4 && start <= text.size(); ++k) {
        size_t dot = text.find('.', start);
        std::string piece = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        out[k] = static_cast<long>(text::LeadingInt64(piece, true));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return out;
}

bool WillShowNetFrameCheck(const std::string& folder) {
    const std::string needed = ReadNeededNetVersion(folder);
    if (needed.empty()) return false;
    const std::string local = GetInstalledNetVersion();
    LOG(INFO) << " LocalNetFrame: " << local << ", NeedNetFrame: " << needed;
    auto have = ParseNetVersion(local);
    auto need = ParseNetVersion(needed);
    for (int k = 0; k < 4; ++k) {
        // The first number that differs decides. 4.5 is lower than 4.10 because 5 < 10, which a
        // comparison of the texts would get wrong.
        if (have[k] != need[k]) return have[k] < need[k];
    }
    return false;
}

}  // namespace platform

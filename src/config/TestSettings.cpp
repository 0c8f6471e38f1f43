#include "config/TestSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "log/Log.h"

#include "platform/Folders.h"
#include "platform/Os.h"
#include "platform/PrivateFiles.h"
#include "text/Text.h"

namespace FuntionImpl {

namespace {
std::string Trim(const std::string& s) { return text::Trim(s, " \t\r\n"); }


bool Flag(const char* key) {
    auto v = ReadTestSetting("Settings", key);
    return v && ParseIniInt(*v, 0) == 1;
}

// One line per refusal, not one per reader: the file is read very often.
// Never destroyed: readers may run on other threads while the process ends.
void LogRefusal(const std::string& path, const std::string& why) {
    static auto* mutex = new std::mutex;
    static auto* last = new std::string;
    const std::string line = path + ": " + why;
    {
        std::lock_guard<std::mutex> lock(*mutex);
        if (line == *last) return;
        *last = line;
    }
    LOG(INFO) << " Test settings file ignored, " << line;
}
}  // namespace

std::optional<std::string> ReadTestSetting(const std::string& section, const std::string& key) {
    const std::string path = TestSettingsPath();
    std::string text, why;
    if (!platform::ReadOwnedFile(path, text, why)) {
        if (!why.empty()) LogRefusal(path, why);
        return std::nullopt;
    }
    return FindIniString(text, section, key);
}

std::string TestSettingsPath() {
    return platform::Os().folders->ExecutableDir() + "/qv_downloader.cfg";
}

std::optional<std::string> ReadIniString(const std::string& path, const std::string& section,
                                         const std::string& key) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return FindIniString(text.str(), section, key);
}

std::optional<std::string> FindIniString(const std::string& text, const std::string& section,
                                         const std::string& key) {
    std::istringstream in(text);
    std::string line;
    bool inSection = false;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line = line.substr(3);
        first = false;
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[') {
            auto close = t.find(']');
            inSection = close != std::string::npos && text::EqualNoCase(Trim(t.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection) continue;
        auto eq = t.find('=');
        if (eq == std::string::npos) continue;
        if (!text::EqualNoCase(Trim(t.substr(0, eq)), key)) continue;
        std::string value = Trim(t.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

int ParseIniInt(const std::string& text, int defaultValue) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return defaultValue;
    long long v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        v = v * 10 + (text[i++] - '0');
        if (v > 0x7fffffffLL) v = 0x7fffffffLL;
    }
    return static_cast<int>(negative ? -v : v);
}

bool IsTestEnv() { return Flag("TestEnv"); }
bool IsReplacePackage() { return Flag("ReplacePackage"); }
bool IsAutoRun() { return Flag("AutoRun"); }
bool IsFullLog() { return Flag("FullLog"); }
bool IsSkipLimit() { return Flag("SkipLimit"); }

}  // namespace FuntionImpl

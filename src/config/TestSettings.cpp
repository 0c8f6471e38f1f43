#include "config/TestSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include "config/LogSetup.h"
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

// The file's text as last read; nothing when it is missing or refused.
struct Loaded {
    std::string path;
    std::optional<std::string> text;
};

// Never destroyed: readers may run on other threads while the process ends.
std::mutex& LoadedMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::optional<Loaded>& Current() {
    static auto* loaded = new std::optional<Loaded>;
    return *loaded;
}

// Why the last read ignored the file, while only the early log has seen it.
std::optional<std::string>& UnfiledNotice() {
    static auto* notice = new std::optional<std::string>;
    return *notice;
}

// Reads the file at path; the log says once per read why it does not count.
// notice: that line again when no log file has seen it yet, else nothing.
Loaded Load(const std::string& path, std::optional<std::string>& notice) {
    Loaded loaded{path, std::nullopt};
    std::string text, why;
    notice.reset();
    if (platform::ReadOwnedFile(path, text, why)) {
        loaded.text = std::move(text);
    } else if (!why.empty()) {
        const std::string line = " Test settings file ignored, " + path + ": " + why;
        LOG(INFO) << line;
        // Read before the log file opened: the file gets the line when it does.
        if (!LogGoesToFile()) notice = line;
    }
    return loaded;
}

// The text of the file beside the program, read on first use. A program
// started from another folder (a test's fake one) has another file.
std::optional<std::string> SettingsText() {
    const std::string path = TestSettingsPath();
    {
        std::lock_guard<std::mutex> lock(LoadedMutex());
        if (Current() && Current()->path == path) return Current()->text;
    }
    std::optional<std::string> notice;
    Loaded loaded = Load(path, notice);  // outside the lock: the log has locks of its own
    std::lock_guard<std::mutex> lock(LoadedMutex());
    Current() = loaded;
    UnfiledNotice() = std::move(notice);
    return loaded.text;
}
}  // namespace

void ReloadTestSettings() {
    std::optional<std::string> notice;
    Loaded loaded = Load(TestSettingsPath(), notice);
    std::lock_guard<std::mutex> lock(LoadedMutex());
    Current() = std::move(loaded);
    UnfiledNotice() = std::move(notice);
}

std::optional<std::string> TakeIgnoredSettingsNotice() {
    std::lock_guard<std::mutex> lock(LoadedMutex());
    return std::exchange(UnfiledNotice(), std::nullopt);
}

std::optional<std::string> ReadTestSetting(const std::string& section, const std::string& key) {
    const std::optional<std::string> text = SettingsText();
    if (!text) return std::nullopt;
    return FindIniString(*text, section, key);
}

std::string TestSettingsPath() { return platform::Os().folders->ExecutableDir() + "/qv_downloader.cfg"; }

std::optional<std::string> ReadIniString(const std::string& path, const std::string& section, const std::string& key) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return FindIniString(text.str(), section, key);
}

std::optional<std::string> FindIniString(const std::string& text, const std::string& section, const std::string& key) {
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

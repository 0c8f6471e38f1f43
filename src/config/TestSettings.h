#pragma once
#include <optional>
#include <string>

// The optional test settings file "qv_downloader.cfg" beside the program.
// The file is read once, on first use, and kept; ReloadTestSettings reads it
// again (tests that rewrite it). Any thread may call.
// The file counts only when it belongs to us (or root) and is not writable
// by group or others; otherwise it is ignored whole, and the log says why.
namespace FuntionImpl {

std::string TestSettingsPath();
// Reads the file again now; later readers see its new contents.
void ReloadTestSettings();

bool IsTestEnv();
bool IsReplacePackage();
bool IsAutoRun();
bool IsFullLog();
bool IsSkipLimit();

// The line that told why the file was ignored, if no log file has had it
// yet (the file was read before the log file opened); taken once. The log
// set-up writes it into the log file when it opens one.
std::optional<std::string> TakeIgnoredSettingsNotice();

// A value of the test settings file, under the rule above.
std::optional<std::string> ReadTestSetting(const std::string& section, const std::string& key);

// Raw INI lookup (section and key compared case-insensitively, as Windows
// does). Nothing when the file, the section or the key is missing.
std::optional<std::string> ReadIniString(const std::string& path, const std::string& section, const std::string& key);
// GetPrivateProfileInt rules: leading blanks, optional sign, leading digits;
// anything else gives the default.
std::optional<std::string> FindIniString(const std::string& text, const std::string& section, const std::string& key);
int ParseIniInt(const std::string& text, int defaultValue);

}  // namespace FuntionImpl

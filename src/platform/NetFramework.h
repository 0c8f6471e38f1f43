#pragma once
#include <array>
#include <string>

namespace platform {

// The .NET Framework version a product needs, against the one the machine
// reports in the registry store. The installed version lives at HKLM
// kNetFrameworkKey, value "Version".
inline constexpr const char* kNetFrameworkKey = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Client";

// "Version" of the key above through Os().registry; empty when missing or
// when it is 260 characters or longer.
std::string GetInstalledNetVersion();

// NetFrameworkVersion of the "[Settings]" section of folder + "/NetFrameCheck.db"
// (UTF-8, an optional byte order mark), value with its line end; empty when
// the file is missing, unreadable or has no such key before "[Text]".
std::string ReadNeededNetVersion(const std::string& folder);

// True when the product's file names a version and the installed one is
// lower. Logs " LocalNetFrame: <installed>, NeedNetFrame: <needed>".
bool WillShowNetFrameCheck(const std::string& folder);

// Up to four numbers split at "."; each piece by its leading digits (an
// optional sign, blanks before it), 0 without any; missing pieces are 0.
std::array<long, 4> ParseNetVersion(const std::string& text);

}  // namespace platform

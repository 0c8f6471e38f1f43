#pragma once
#include <string>

// What a product's name, desktop id, version and desktop texts may be. Each
// answers why a value is unfit, or empty when it is fit; the kit refuses such
// a value and the setup program a payload that carries one.
namespace kitpkg {

// Becomes a registry key's name and the desktop entry's Name: not empty, no
// control character, no "\" or "/", at most 200 bytes.
std::string ProductNameFault(const std::string& name);
// A desktop file id in reverse DNS (D-Bus well-known name rules): at least
// two dot-separated elements of [A-Za-z0-9_-], none empty or starting with a
// digit, at most 255 bytes.
std::string DesktopIdFault(const std::string& id);
// Digits "1.2.3" (one to four numbers), optionally "-", "+" or "~" and a
// suffix of letters, digits and dots; at most 64 bytes.
std::string VersionFault(const std::string& version);
// A desktop entry value on one line: no control character, not empty.
std::string DesktopTextFault(const std::string& text);

}  // namespace kitpkg

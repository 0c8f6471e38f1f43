#pragma once
#include <optional>
#include <string>

namespace kit {

// The first fault of a skin folder as "<file>: <fault>", or nothing when the
// program can show it: configure/configure.xml names the product, every
// language file has every text the English one has, every image a layout
// names is there, and the main window's layout loads.
std::optional<std::string> FirstSkinFault(const std::string& folder);

}  // namespace kit

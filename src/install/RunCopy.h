#pragma once
#include <string>

namespace install {

// What is checked is what runs: a private copy of a downloaded installer
// (mode 0700, in a private "run" folder beside the download) is made before
// its signature is checked, and that copy is verified and started. Nothing
// that writes the download afterwards reaches the installer. Empty, and
// logged, when the copy cannot be made.
std::string MakeRunCopy(const std::string& package);

// Removes a copy once its installer has ended.
void RemoveRunCopy(const std::string& copy);

}  // namespace install

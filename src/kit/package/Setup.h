#pragma once
#include <optional>
#include <string>
#include <vector>

// online-installer-setup: installs the product appended to it, or, as the
// uninstaller it leaves in the install folder, removes it again.
namespace kitpkg {

// Exit codes (docs/KIT-PACKAGE.md). The online installer treats any
// non-zero code as a failed installation.
inline constexpr int kSetupOk = 0;
inline constexpr int kSetupBadCommandLine = 1;  // the install folder or log cannot be used
inline constexpr int kSetupNoPayload = 2;       // no payload, truncated or damaged
inline constexpr int kSetupUnsafeEntry = 3;     // a payload path would leave the folder; nothing written
inline constexpr int kSetupCannotWrite = 4;     // the folder or a product file cannot be written
inline constexpr int kSetupCannotRegister = 5;  // desktop entry, icon, uninstaller or record
inline constexpr int kUninstallIncomplete = 6;  // something the uninstaller should remove stays
inline constexpr int kUninstallDeclined = 7;    // asked first, the user said no; nothing removed

// The installer options the online installer passes, case-insensitive:
// /VERYSILENT /SILENT /SP- /NORESTART /DIR=<folder> /LANG=<code>
// /LOG[=<file>] /sptrack <value>. Values may be wrapped in double quotes.
struct SetupOptions {
    std::optional<std::string> dir, lang, log, track;
    std::vector<std::string> flags;    // the switches given, as written
    std::vector<std::string> unknown;  // logged, otherwise ignored
};

SetupOptions ParseSetupOptions(const std::vector<std::string>& args);

// The whole run: reads the payload of selfPath and acts on its role.
int RunSetup(const std::string& selfPath, const std::vector<std::string>& args);

}  // namespace kitpkg

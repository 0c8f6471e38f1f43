#pragma once
#include <string>

// The freedesktop.org desktop entry the setup program writes for a product.
namespace kitpkg {

struct DesktopEntryFields {
    std::string name;
    std::string exe;  // absolute path of the main program
    std::string id;   // desktop file id, also the icon's name
    std::string wmClass;
    std::string categories;
    std::string uninstaller;  // absolute; the entry's "Uninstall" action runs it (none when empty)
};

// The file's text. Exec holds the program as one quoted argument, so blanks,
// quotes, "$" and "%" in its path reach the launcher as they are.
std::string DesktopEntryText(const DesktopEntryFields& fields);

// Exec's form of one argument (quoted, then escaped as a string value).
std::string ExecArgument(const std::string& argument);

}  // namespace kitpkg

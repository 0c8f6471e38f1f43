/*
 * Builds the text of a desktop entry from its fields. Two kinds of escaping are at work:
 * StringValue serves plain string values, while ExecArgument first quotes an argument for Exec and
 * then escapes the result as a string value. DesktopEntryText joins the lines and, when there is
 * an uninstaller, adds an action group for it.
 */
#include "kit/package/DesktopEntry.h"

namespace kitpkg {

namespace {
// The escapes of a string value; a leading blank would be trimmed by readers.
std::string StringValue(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == ' ' && out.empty()) out += "\\s";
        else out += c;
    }
    return out;
}
}  // namespace

// The two passes must keep this order, since the second also doubles the backslashes added by the
// first. A "$" comes out as two backslashes and "$", and one backslash in the path comes out as
// four. "%" is doubled because Exec reads a single one as the start of a field code.
std::string ExecArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

std::string DesktopEntryText(const DesktopEntryFields& f) {
    std::string categories = f.categories;
    // Categories is a list whose items end in ';', so "Utility" becomes "Utility;"; an empty list
    // stays empty.
    if (!categories.empty() && categories.back() != ';') categories += ';';
    std::string actions;
    // clang-format off
    if (!f.uninstaller.empty())
        actions = "Actions=Uninstall;\n"
                  "\n"
                  "[Desktop Action Uninstall]\n"
                  "Name=Uninstall\n"
                  "Exec=" + ExecArgument(f.uninstaller) + "\n";
    // actions has to come last: its first line is still a key of the main group, but then it opens
    // a group of its own, and a key added after it would land there.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" + StringValue(f.name) + "\n"
           "Exec=" + ExecArgument(f.exe) + "\n"
           "TryExec=" + StringValue(f.exe) + "\n"
           "Icon=" + f.id + "\n"
           "StartupWMClass=" + StringValue(f.wmClass) + "\n"
           "Categories=" + StringValue(categories) + "\n"
           "Terminal=false\n" + actions;
    // clang-format on
}

}  // namespace kitpkg

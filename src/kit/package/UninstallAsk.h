#pragma once
#include <string>

// The uninstaller asks before it removes anything, when someone can answer:
// on the terminal it was started from, else, with a display, in a dialog
// (zenity or kdialog, the first on PATH). /SILENT and /VERYSILENT skip it.
namespace kitpkg {

enum class Answer { Yes, No, NobodyToAsk };

struct AskPlace {
    bool terminal = false;  // standard input and error are a terminal
    bool display = false;   // DISPLAY or WAYLAND_DISPLAY is set
    std::string path;       // PATH, for the dialog programs
};

// The place of this process.
AskPlace ThisProcessAskPlace();

// Asks "Remove <name> from <folder>?" where place allows.
Answer AskToRemove(const std::string& name, const std::string& folder, const AskPlace& place);

}  // namespace kitpkg

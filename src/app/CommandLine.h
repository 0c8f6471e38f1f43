#pragma once
#include <optional>
#include <string>
#include <vector>

namespace ui {
class InstallUIMainWnd;
}

namespace app {

struct Options {
    bool debug = false;    // the whole command line is "debug"
    bool console = false;  // --console
    bool yes = false;      // --yes: consent given, passive window
    std::string lang;      // --lang CODE
    std::string dir;       // --dir PATH
    bool help = false, version = false;
};

// Parses the arguments after the program name. Nothing, with a message in
// error, for a usage error.
std::optional<Options> ParseCommandLine(const std::vector<std::string>& args, std::string& error);

std::string UsageText(const std::string& program);

// Picks the language of --lang CODE in the main window's language list, as
// a person choosing it there would; the window and the console both start
// so. Empty when chosen (or no code was given), else the usage error: one
// line naming the code and the codes the list offers. Window thread.
std::string ChooseLanguage(ui::InstallUIMainWnd& window, const std::string& code);

}  // namespace app

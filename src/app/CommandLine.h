#pragma once
#include <optional>
#include <string>
#include <vector>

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

}  // namespace app

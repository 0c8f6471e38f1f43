// online-installer-kit: what a maker needs to ship a product with the online
// installer, without a compiler.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "kit/Subcommands.h"
#include "kit/common/KitCommon.h"
#include "log/Log.h"

namespace {

// run gets the arguments after the subcommand's name, and its result becomes the exit code of the
// process.
struct Subcommand {
    const char* name;
    int (*run)(const std::vector<std::string>&);
    const char* summary;
};

// The order here is the order of the usage text. Keep names shorter than 10 characters: PrintUsage
// pads each with 10 minus its length, an unsigned subtraction that would wrap for a longer name.
// "publish" has 7 characters and gets 3 blanks.
const Subcommand kSubcommands[] = {
    {"keys", kit::RunKeys, "make a test CA and a code-signing certificate"},
    {"package", kit::RunPackage, "make the installer package of a product folder"},
    {"sign", kit::RunSign, "append the code signature to a package"},
    {"verify", kit::RunVerify, "check a package's signature as the program does"},
    {"brand", kit::RunBrand, "make the product's online installer from the generic program"},
    {"publish", kit::RunPublish, "write the static tree a web server serves"},
    {"check", kit::RunCheck, "rehearse what a branded installer asks of the servers"},
};

void PrintUsage(std::ostream& out) {
    out << "usage: online-installer-kit <subcommand> [options]   (<subcommand> --help for its options)\n\n";
    for (const auto& s : kSubcommands)
        out << "  " << s.name << std::string(10 - std::strlen(s.name), ' ') << s.summary << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    // The program's libraries log for the program's log file; a maker reads
    // the kit's own lines only.
    el::Loggers::reconfigureAllLoggers(el::ConfigurationType::Enabled, "false");
    // Usage printed because of a mistake goes to stderr with exit code 2; usage that was asked for
    // goes to stdout with 0.
    if (argc < 2) {
        PrintUsage(std::cerr);
        return kit::kExitUsage;
    }
    const std::string name = argv[1];
    // Looks at the first argument alone, so "package --help" passes through to the subcommand.
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(std::cout);
        return kit::kExitOk;
    }
    // argc is at least 2 by now, so the range is valid; it is empty when just the subcommand was
    // given.
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& s : kSubcommands) {
        if (name == s.name) return s.run(args);
    }
    std::cerr << "online-installer-kit: unknown subcommand " << name << "\n";
    PrintUsage(std::cerr);
    return kit::kExitUsage;
}

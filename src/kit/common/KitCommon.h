#pragma once
#include <sys/types.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// What every subcommand of online-installer-kit shares: its exit codes, its
// one-line errors and how it writes what it makes.
namespace kit {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// A wrong command line: printed with the subcommand's usage, exit 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Anything else: printed as one line "<file>: <fault>", exit 1.
struct Failure : std::runtime_error {
    Failure(const std::string& file, const std::string& fault) : std::runtime_error(file + ": " + fault) {}
};

// The command line of one subcommand: "--name value" options (repeatable),
// "--flag" switches named in flags, and positional arguments.
struct Arguments {
    std::multimap<std::string, std::string> options;
    std::vector<std::string> switches;
    std::vector<std::string> positional;

    bool Has(const std::string& name) const;
    // The one value of a required option; UsageError when missing or repeated.
    std::string Required(const std::string& name) const;
    std::string Optional(const std::string& name, const std::string& fallback = {}) const;
    std::vector<std::string> All(const std::string& name) const;
};

// Parses args; options not in known (nor in flags) are a usage error.
Arguments ParseArguments(const std::vector<std::string>& args, const std::vector<std::string>& known,
                         const std::vector<std::string>& flags = {});

// Runs body and turns its exceptions into the printed line and exit code.
// usage is printed for "--help" (exit 0) and after a usage error.
int RunSubcommand(const std::vector<std::string>& args, const std::string& usage,
                  const std::function<int(const std::vector<std::string>&)>& body);

// Whole-file helpers that throw Failure naming the file.
std::string ReadWholeFile(const std::string& path);
// Written beside path, then renamed over it: never half a file.
void WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode);

}  // namespace kit

/*
 * Gives the subcommands their common frame: it splits the arguments, runs the command's body and
 * reads and writes whole files. Faults travel as exceptions, and RunSubcommand turns them into a
 * message and an exit code, so a body returns normally only with its own result.
 */
#include "kit/common/KitCommon.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/AtomicFile.h"

namespace kit {

bool Arguments::Has(const std::string& name) const {
    return options.count(name) > 0 || std::find(switches.begin(), switches.end(), name) != switches.end();
}

std::string Arguments::Required(const std::string& name) const {
    const auto count = options.count(name);
    if (count == 0) throw UsageError("missing --" + name);
    // The parser keeps repeated options, so a single-valued one is refused here, while All returns
    // every value.
    if (count > 1) throw UsageError("--" + name + " given more than once");
    return options.find(name)->second;
}

std::string Arguments::Optional(const std::string& name, const std::string& fallback) const {
    if (options.count(name) > 1) throw UsageError("--" + name + " given more than once");
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

std::vector<std::string> Arguments::All(const std::string& name) const {
    std::vector<std::string> out;
    auto [first, last] = options.equal_range(name);
    for (auto it = first; it != last; ++it) out.push_back(it->second);
    return out;
}

Arguments ParseArguments(const std::vector<std::string>& args, const std::vector<std::string>& known,
                         const std::vector<std::string>& flags) {
    Arguments out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone -- and words with a single dash count as positional arguments.
        if (a.rfind("--", 0) != 0 || a == "--") {
            out.positional.push_back(a);
            continue;
        }
        std::string name = a.substr(2), value;
        // Only the first equals sign splits: --out=a=b gives the name out and the value a=b.
        const size_t eq = name.find('=');
        const bool inlineValue = eq != std::string::npos;
        if (inlineValue) {
            value = name.substr(eq + 1);
            name.erase(eq);
        }
        if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
            if (inlineValue) throw UsageError("--" + name + " takes no value");
            out.switches.push_back(name);
            continue;
        }
        if (std::find(known.begin(), known.end(), name) == known.end()) throw UsageError("unknown option --" + name);
        if (!inlineValue) {
            if (i + 1 >= args.size()) throw UsageError("--" + name + " needs a value");
            // The next argument is taken whatever it looks like, so --out --ca makes --ca the
            // value of out.
            value = args[++i];
        }
        out.options.emplace(name, value);
    }
    return out;
}

int RunSubcommand(const std::vector<std::string>& args, const std::string& usage,
                  const std::function<int(const std::vector<std::string>&)>& body) {
    // Help is looked for among all arguments before the body runs, so it wins even when other
    // options are wrong.
    if (std::find(args.begin(), args.end(), "--help") != args.end() ||
        std::find(args.begin(), args.end(), "-h") != args.end()) {
        std::cout << usage;
        return kExitOk;
    }
    try {
        return body(args);
    } catch (const UsageError& e) {
        // This handler has to stay ahead of the general one, which would otherwise take usage
        // errors and return the wrong exit code.
        std::cerr << "online-installer-kit: " << e.what() << "\n" << usage;
        return kExitUsage;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return kExitFailed;
    }
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure(path, std::strerror(errno));
    std::ostringstream s;
    s << in.rdbuf();
    // An empty file does not set the bad bit, so it gives an empty string and no failure.
    if (in.bad()) throw Failure(path, "cannot be read");
    return s.str();
}

void WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode) {
    if (!platform::ReplaceFileAtomically(path, bytes, mode)) {
        // Saved at once, because building the message may itself change errno.
        const int saved = errno;
        throw Failure(path, saved != 0 ? std::strerror(saved) : "cannot be written");
    }
}

}  // namespace kit

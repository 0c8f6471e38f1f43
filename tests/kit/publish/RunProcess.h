#pragma once
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProcessWait.h"
#include "support/Spawn.h"

// Runs a real executable to its end, standard output and error apart in
// files of folder; the environment is the test's unless env is given.
namespace kittest {

struct ProcessResult {
    // Stays -1 when the child could not be started.
    int exitCode = -1;
    std::string out, err;
};

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& folder,
                                const std::vector<std::string>* env = nullptr) {
    static int runs = 0;
    const std::string base = folder + "/run-" + std::to_string(++runs);
    ProcessResult r;
    const pid_t pid = support::Spawn(argv, {.output = base + ".out", .errors = base + ".err", .env = env});
    if (pid > 0) r.exitCode = support::FinishChild(pid);  // -1: killed after three minutes
    r.out = ReadText(base + ".out");
    r.err = ReadText(base + ".err");
    return r;
}

}  // namespace kittest

#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProcessWait.h"

extern char** environ;

// Runs a real executable to its end, standard output and error apart in
// files of folder; the environment is the test's unless env is given.
namespace kittest {

struct ProcessResult {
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
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    if (env) {
        for (const auto& e : *env) cenv.push_back(const_cast<char*>(e.c_str()));
        cenv.push_back(nullptr);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    ProcessResult r;
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, cargv.data(), env ? cenv.data() : environ) == 0) {
        r.exitCode = support::FinishChild(pid);  // -1: killed after three minutes
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = ReadText(base + ".out");
    r.err = ReadText(base + ".err");
    return r;
}

}  // namespace kittest

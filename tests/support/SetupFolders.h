#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

// Where the kit's setup program writes the desktop entry, the icon and the
// uninstall record: the test's folders, never the machine's (tests run as
// root, whose defaults are /usr/local/share and /var/lib).
namespace support {

// For a program the test starts with an environment of its own; the program
// hands its environment on to the installer.
inline std::vector<std::string> SetupFolderVariables(const std::string& dataHome, const std::string& registry) {
    return {"OI_SETUP_DATA_HOME=" + dataHome, "OI_SETUP_REGISTRY=" + registry};
}

// The program sees as running only what this test process has started (a
// product another test started is not "the product running" for this one).
inline std::string ProcessScopeVariable() { return "OI_PROCESS_ANCESTOR=" + std::to_string(::getpid()); }

// A started program's whole environment with every folder below root: home,
// cache, state, runtime and temporary folders, and the setup folders.
inline std::vector<std::string> ProgramEnvironment(const std::string& root) {
    std::vector<std::string> env = {"HOME=" + root + "/home",
                                    "XDG_CACHE_HOME=" + root + "/cache",
                                    "XDG_STATE_HOME=" + root + "/state",
                                    "XDG_RUNTIME_DIR=" + root + "/run",
                                    "TMPDIR=" + root + "/tmp",
                                    "PATH=/usr/bin:/bin",
                                    "LANG=C.UTF-8"};
    for (auto& v : SetupFolderVariables(root + "/share", root + "/state/online-installer/registry"))
        env.push_back(std::move(v));
    env.push_back(ProcessScopeVariable());
    return env;
}

// "NAME=value" in env, in place of an earlier value of NAME.
inline void SetVariable(std::vector<std::string>& env, const std::string& assignment) {
    const std::string name = assignment.substr(0, assignment.find('=') + 1);
    std::erase_if(env, [&](const std::string& d) { return d.rfind(name, 0) == 0; });
    env.push_back(assignment);
}

// For installers the test process starts itself: they inherit its environment.
class ScopedSetupFolders {
public:
    ScopedSetupFolders(const std::string& dataHome, const std::string& registry) {
        ::setenv("OI_SETUP_DATA_HOME", dataHome.c_str(), 1);
        ::setenv("OI_SETUP_REGISTRY", registry.c_str(), 1);
    }
    ~ScopedSetupFolders() {
        ::unsetenv("OI_SETUP_DATA_HOME");
        ::unsetenv("OI_SETUP_REGISTRY");
    }
    ScopedSetupFolders(const ScopedSetupFolders&) = delete;
    ScopedSetupFolders& operator=(const ScopedSetupFolders&) = delete;
};

}  // namespace support

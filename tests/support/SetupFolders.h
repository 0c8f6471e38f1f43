#pragma once
#include <stdlib.h>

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

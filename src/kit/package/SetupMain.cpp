// online-installer-setup: the setup program every package made by
// online-installer-kit starts with (see Setup.h and docs/KIT-PACKAGE.md).
#include <filesystem>
#include <iostream>

#include "kit/package/Setup.h"

int main(int argc, char** argv) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::cerr << "online-installer-setup: /proc/self/exe: " << ec.message() << "\n";
        return kitpkg::kSetupNoPayload;
    }
    return kitpkg::RunSetup(self.string(), std::vector<std::string>(argv + 1, argv + argc));
}

/*
 * Copies a downloaded package into a "run" folder beside it and later unlinks that copy; an empty
 * string means no copy, which the removal accepts.
 */
#include "install/RunCopy.h"

#include <unistd.h>

#include "log/Log.h"
#include "platform/Folders.h"
#include "platform/PrivateFiles.h"

namespace install {

std::string MakeRunCopy(const std::string& package) {
    const size_t slash = package.rfind('/');
    if (slash == std::string::npos || slash + 1 == package.size()) return {};
    const std::string folder = package.substr(0, slash) + "/run";
    if (const std::string why = platform::PreparePrivateFolder(folder); !why.empty()) {
        platform::LogRefusedFolder(folder, why);
        return {};
    }
    // The substring keeps its slash: /d/a.exe becomes /d/run/a.exe.
    const std::string copy = folder + package.substr(slash);
    if (!platform::CopyPrivately(package, copy)) {
        LOG(INFO) << " Package copy failed: " << package;
        return {};
    }
    return copy;
}

void RemoveRunCopy(const std::string& copy) {
    if (!copy.empty()) ::unlink(copy.c_str());
}

}  // namespace install

#include "platform/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace platform {

bool LinuxSystemInfo::IsWow64() const {
    utsname u{};
    if (uname(&u) != 0) return false;
    const std::string m = u.machine;
    return m == "x86_64" || m == "aarch64";
}

std::string LinuxSystemInfo::GetSystemOsName() const {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
            std::string v = line.substr(12);
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            return v;
        }
    }
    return {};
}

int LinuxSystemInfo::ProcessId() const { return static_cast<int>(getpid()); }

std::string LinuxSystemInfo::GetModuleVersion(const std::string& path) const {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !std::filesystem::equivalent(self, path, ec) || ec) return {};
    return std::string(OI_VERSION) + ".0";
}

}  // namespace platform

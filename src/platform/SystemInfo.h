#pragma once
#include <string>

namespace platform {

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    // "64-bit Windows": true on a 64-bit system.
    virtual bool IsWow64() const = 0;
    // PRETTY_NAME of /etc/os-release, empty when unreadable.
    virtual std::string GetSystemOsName() const = 0;
    virtual int ProcessId() const = 0;
    // The project version for our own executable, empty for any other file.
    virtual std::string GetModuleVersion(const std::string& path) const = 0;
};

class LinuxSystemInfo final : public SystemInfo {
public:
    bool IsWow64() const override;
    std::string GetSystemOsName() const override;
    int ProcessId() const override;
    std::string GetModuleVersion(const std::string& path) const override;
};

}  // namespace platform

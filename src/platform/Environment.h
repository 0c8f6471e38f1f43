#pragma once
#include <optional>
#include <string>

namespace platform {

// Process environment variables; the only door to getenv.
class Environment {
public:
    virtual ~Environment() = default;
    virtual std::optional<std::string> Get(const std::string& name) const = 0;
};

class LinuxEnvironment final : public Environment {
public:
    std::optional<std::string> Get(const std::string& name) const override;
};

}  // namespace platform

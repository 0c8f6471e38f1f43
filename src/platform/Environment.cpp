/*
 * Copies the result of getenv: unset gives nullopt, set but empty an empty string.
 */
#include "platform/Environment.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> LinuxEnvironment::Get(const std::string& name) const {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace platform

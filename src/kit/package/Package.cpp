#include "kit/Subcommands.h"
#include "kit/common/KitCommon.h"

namespace kit {

int RunPackage(const std::vector<std::string>& args) {
    return RunSubcommand(args, "usage: online-installer-kit package\n", [](const std::vector<std::string>&) -> int {
        throw Failure("package", "not available yet");
    });
}

}  // namespace kit

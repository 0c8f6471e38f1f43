#include "kit/Subcommands.h"
#include "kit/common/KitCommon.h"

namespace kit {

int RunBrand(const std::vector<std::string>& args) {
    return RunSubcommand(args, "usage: online-installer-kit brand\n", [](const std::vector<std::string>&) -> int {
        throw Failure("brand", "not available yet");
    });
}

}  // namespace kit

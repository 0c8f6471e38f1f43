#include "kit/Subcommands.h"
#include "kit/common/KitCommon.h"

namespace kit {

int RunPublish(const std::vector<std::string>& args) {
    return RunSubcommand(args, "usage: online-installer-kit publish\n", [](const std::vector<std::string>&) -> int {
        throw Failure("publish", "not available yet");
    });
}

}  // namespace kit

#include "kit/Subcommands.h"
#include "kit/common/KitCommon.h"

namespace kit {

namespace {
int NotYet(const std::vector<std::string>& args, const char* name) {
    return RunSubcommand(args, std::string("usage: online-installer-kit ") + name + "\n",
                         [&](const std::vector<std::string>&) -> int { throw Failure(name, "not available yet"); });
}
}  // namespace

int RunSign(const std::vector<std::string>& args) { return NotYet(args, "sign"); }
int RunVerify(const std::vector<std::string>& args) { return NotYet(args, "verify"); }
int RunKeys(const std::vector<std::string>& args) { return NotYet(args, "keys"); }

}  // namespace kit

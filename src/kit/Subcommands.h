#pragma once
#include <string>
#include <vector>

// The subcommands of online-installer-kit. Each takes the arguments after
// its name and returns the exit code: 0 done, 1 failed (one line naming the
// file and the fault), 2 usage error.
namespace kit {

int RunBrand(const std::vector<std::string>& args);    // brand/
int RunPackage(const std::vector<std::string>& args);  // package/
int RunSign(const std::vector<std::string>& args);     // sign/
int RunVerify(const std::vector<std::string>& args);   // sign/
int RunKeys(const std::vector<std::string>& args);     // sign/
int RunPublish(const std::vector<std::string>& args);  // publish/
int RunCheck(const std::vector<std::string>& args);    // check/

}  // namespace kit

#include "platform/Firewall.h"

#include <iostream>

#include "platform/Os.h"
#include "platform/Registry.h"

namespace platform {

namespace {
constexpr const char* kFail = "0x80004005";  // E_FAIL

// "<path>:<scope>:<Enabled|Disabled>:<name>"; path itself may hold ":".
bool IsEnabledRecord(const std::string& record, const std::string& path) {
    // Matching the whole path first keeps its own colons out of the search. For path "/a:b" and
    // record "/a:b:*:Enabled:X" the rest is "*:Enabled:X", with colons at 1 and 9, so the 7
    // characters from 2 are compared.
    const std::string prefix = path + ":";
    if (record.compare(0, prefix.size(), prefix) != 0) return false;
    std::string rest = record.substr(prefix.size());
    auto first = rest.find(':');
    if (first == std::string::npos) return false;
    auto second = rest.find(':', first + 1);
    return rest.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1) == "Enabled";
}
}  // namespace

std::string FirewallEntryName(const std::string& company) { return company + "_steup1.0.0.1"; }

int RegisterFirewallException(const std::string& path, const std::string& entryName, std::ostream& out) {
    auto& reg = *Os().registry;
    if (!reg.CreateKey(Hive::LocalMachine, kFirewallAppsKey)) {
        out << "get_CurrentProfile failed: " << kFail << "\n";
        out << "WindowsFirewallInitialize failed: " << kFail << "\n";
        return -1;
    }
    auto record = reg.GetString(Hive::LocalMachine, kFirewallAppsKey, path);
    if (record && IsEnabledRecord(*record, path)) {
        out << "Authorized application " << path << " is enabled in the firewall.\n";
        return 0;
    }
    out << "Authorized application " << path << " is disabled in the firewall.\n";
    const std::string value = path + ":*:Enabled:" + entryName;
    if (!reg.SetString(Hive::LocalMachine, kFirewallAppsKey, path, value)) {
        out << "Add failed: " << kFail << "\n";
        return 0;
    }
    out << "Authorized application " << path << " is now enabled in the firewall.\n";
    return 0;
}

int RegisterFirewallException(const std::string& path, const std::string& entryName) {
    int r = RegisterFirewallException(path, entryName, std::cout);
    std::cout.flush();
    return r;
}

}  // namespace platform

#pragma once
#include <ostream>
#include <string>

namespace platform {

// Linux has no per-program firewall list; the authorised applications are
// kept in the registry store under this key (HKLM), one value per program:
// name = the program's path, data = "<path>:*:Enabled:<entry name>".
inline constexpr const char* kFirewallAppsKey =
    "SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\StandardProfile\\"
    "AuthorizedApplications\\List";

// The entry's name for the product's company folder: "<company>_steup1.0.0.1".
std::string FirewallEntryName(const std::string& company);

// Adds path as an enabled authorised application named entryName unless it
// is listed and enabled already. 0 when the list could be reached (whether or not the
// entry was added), -1 when not. Texts go to out (standard output by
// default), never to the log.
int RegisterFirewallException(const std::string& path, const std::string& entryName, std::ostream& out);
int RegisterFirewallException(const std::string& path, const std::string& entryName);

}  // namespace platform

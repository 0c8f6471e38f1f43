#include "platform/Network.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cctype>

#include "platform/DesktopProxy.h"

namespace platform {

bool IsLoopbackUrl(const std::string& url) {
    auto p = url.find("://");
    std::string rest = p == std::string::npos ? url : url.substr(p + 3);
    auto end = rest.find_first_of("/?#");
    std::string host = rest.substr(0, end);
    if (auto at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    // Brackets are handled before the port, because an IPv6 address has colons of its own:
    // "[::1]:8080" gives "::1".
    if (!host.empty() && host.front() == '[') {
        auto close = host.find(']');
        host = host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else if (auto colon = host.find(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

bool LinuxNetwork::IsNetworkAlive(const std::string& url) const {
    if (IsLoopbackUrl(url)) return true;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool alive = false;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        const unsigned f = a->ifa_flags;
        if ((f & IFF_UP) && (f & IFF_RUNNING) && !(f & IFF_LOOPBACK)) {
            alive = true;
            // Leaves the loop instead of returning, so that the list is still freed below.
            break;
        }
    }
    freeifaddrs(list);
    return alive;
}

std::vector<std::string> LinuxNetwork::DesktopProxiesFor(const std::string& url) const {
    return platform::DesktopProxiesFor(url);
}

}  // namespace platform

#pragma once
#include <string>
#include <vector>

namespace platform {

class Network {
public:
    virtual ~Network() = default;
    // True when an interface other than loopback is up and running, or when
    // url names a loopback host (downloads from this machine need no network).
    virtual bool IsNetworkAlive(const std::string& url) const = 0;
    // The proxies the desktop's settings choose for url, best first, in GIO's
    // form ("direct://", "http://host:port"); empty when the desktop has no
    // say (platform::DesktopProxiesFor).
    virtual std::vector<std::string> DesktopProxiesFor(const std::string& url) const = 0;
};

class LinuxNetwork final : public Network {
public:
    bool IsNetworkAlive(const std::string& url) const override;
    std::vector<std::string> DesktopProxiesFor(const std::string& url) const override;
};

bool IsLoopbackUrl(const std::string& url);

}  // namespace platform

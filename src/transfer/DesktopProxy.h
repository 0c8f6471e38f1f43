#pragma once
#include <curl/curl.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {
class Environment;
}

namespace transfer {

// Whether the environment says anything of proxies (http_proxy, https_proxy,
// all_proxy, no_proxy, in either case): then libcurl follows it alone.
bool ProxyVariableSet(const platform::Environment& env);

// libcurl's proxy for GIO's answer: the first entry libcurl can use, "" for
// "direct://" (no proxy); nullopt when none can be used.
std::optional<std::string> CurlProxyFrom(const std::vector<std::string>& gioProxies);

// When no proxy variable is set and url is not on a loopback host, the
// desktop's proxy for url (platform::Network::DesktopProxiesFor) on the handle. Asked once per address; a
// proxy chosen is logged once per address, its credentials hidden.
void ApplyDesktopProxy(CURL* curl, const std::string& url);

}  // namespace transfer

#include "transfer/DesktopProxy.h"

#include <map>
#include <mutex>
#include <utility>

#include "log/Log.h"
#include "platform/Environment.h"
#include "platform/Network.h"
#include "platform/Os.h"
#include "platform/Proxy.h"

namespace transfer {

namespace {

// Scheme and host of an address, for the log: paths and queries may carry
// what the log should not.
std::string Origin(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    return url.substr(0, url.find_first_of("/?#", scheme + 3));
}

// Every address's answer, kept: the download engine asks for one address
// many times, and a PAC script need not run for each range.
std::optional<std::string> CachedDesktopProxy(const std::string& url) {
    static std::mutex mutex;
    static std::map<std::string, std::optional<std::string>> answers;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto found = answers.find(url); found != answers.end()) return found->second;
    }
    std::optional<std::string> proxy = CurlProxyFrom(platform::Os().network->DesktopProxiesFor(url));
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (answers.size() >= 256) answers.clear();
        first = answers.emplace(url, proxy).second;
    }
    if (first && proxy && !proxy->empty())
        LOG(INFO) << " Desktop proxy for " << Origin(url) << ": " << platform::HideProxyCredentials(*proxy);
    return proxy;
}

}  // namespace

bool ProxyVariableSet(const platform::Environment& env) {
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        const std::optional<std::string> value = env.Get(name);
        if (value && !value->empty()) return true;
    }
    return false;
}

std::optional<std::string> CurlProxyFrom(const std::vector<std::string>& gioProxies) {
    // GIO's socks and socks5 hand host names to the proxy: libcurl's socks5h.
    static const std::pair<const char*, const char*> schemes[] = {
        {"http://", "http://"},      {"https://", "https://"},     {"socks://", "socks5h://"},
        {"socks5://", "socks5h://"}, {"socks4a://", "socks4a://"}, {"socks4://", "socks4://"},
    };
    for (const std::string& proxy : gioProxies) {
        if (proxy == "direct://") return std::string();
        for (const auto& [gio, curl] : schemes) {
            const std::string prefix = gio;
            if (proxy.size() > prefix.size() && proxy.compare(0, prefix.size(), prefix) == 0)
                return curl + proxy.substr(prefix.size());
        }
    }
    return std::nullopt;
}

void ApplyDesktopProxy(CURL* curl, const std::string& url) {
    // Desktops leave this machine's own addresses alone (GNOME's ignore-hosts
    // start with them), and GIO is not even opened for them.
    if (ProxyVariableSet(*platform::Os().env) || platform::IsLoopbackUrl(url)) return;
    const std::optional<std::string> proxy = CachedDesktopProxy(url);
    if (proxy && !proxy->empty()) curl_easy_setopt(curl, CURLOPT_PROXY, proxy->c_str());
}

}  // namespace transfer

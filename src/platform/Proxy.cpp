#include "platform/Proxy.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <utility>

#include "log/Log.h"
#include "platform/Environment.h"
#include "platform/Os.h"

namespace platform {

int GetIEProxyConfig() {
    auto& env = *Os().env;
    LOG(INFO) << " Get proxy: " << 1 << ", " << 0;
    const std::pair<const char*, const char*> variables[] = {
        {"http_proxy", "HTTP_PROXY"}, {"https_proxy", "HTTPS_PROXY"}, {"no_proxy", "NO_PROXY"}};
    int last = 0;
    for (int i = 0; i < 3; ++i) {
        auto value = env.Get(variables[i].first);
        if (!value || value->empty()) value = env.Get(variables[i].second);
        if (!value || value->empty()) continue;
        LOG(INFO) << " Proxy info" << (i + 1) << ": " << HideProxyCredentials(*value);
        last = i + 1;
    }
    return last;
}

// The last "@", not the first: a password may hold one unencoded, and a
// hidden path is no loss in a log line.
std::string HideProxyCredentials(const std::string& value) {
    const size_t scheme = value.find("://");
    const bool hasScheme = scheme != std::string::npos && scheme > 0 &&
                           std::all_of(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(scheme), [](char c) {
                               return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                           });
    const size_t start = hasScheme ? scheme + 3 : 0;
    const size_t at = value.rfind('@');
    if (at == std::string::npos || at < start) return value;
    return value.substr(0, start) + "***" + value.substr(at);
}

}  // namespace platform

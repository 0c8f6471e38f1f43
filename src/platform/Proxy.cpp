#include "platform/Proxy.h"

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
        LOG(INFO) << " Proxy info" << (i + 1) << ": " << *value;
        last = i + 1;
    }
    return last;
}

}  // namespace platform

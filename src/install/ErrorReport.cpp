#include "install/ErrorReport.h"

#include "config/CConfigure.h"
#include "config/Log.h"
#include "config/Settings.h"
#include "config/TestSettings.h"
#include "download/CLibcurlTool.h"
#include "platform/Environment.h"
#include "platform/Os.h"

namespace install {

std::string ExceptionEndpoint() {
    if (FuntionImpl::IsTestEnv())
        return "http://" + config::Settings::Get(config::Settings::kUpdateHost) + "/api/exception/send";
    return config::Settings::Get(config::Settings::kAlertExceptionUrl);
}

std::string ErrorReportBody(const CConfigure& config, const std::string& exceptionCode,
                            const std::string& packageAddress) {
    std::string body = "pid=" + std::to_string(config.GetDownloaderId()) + "&type=2&exception_code=" + exceptionCode +
                       "&other=" + config.GetRequestUrl() + "," + packageAddress;
    if (body.size() > 2047) body.resize(2047);
    return body;
}

int SendErrorReport(const std::string& body, std::string& response) {
    CLibcurlTool tool;
    return tool.HttpPost(ExceptionEndpoint(), body, response, nullptr);
}

int GetIEProxyConfig() {
    auto& env = *platform::Os().env;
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

}  // namespace install

/*
 * Builds the body of an error report and posts it to the exception endpoint, handing back the
 * post's result, or kErrorReportOptedOut before any request is made when the user opted out.
 */
#include "install/ErrorReport.h"

#include "config/CConfigure.h"
#include "config/Settings.h"
#include "config/TestSettings.h"
#include "download/CLibcurlTool.h"
#include "log/Log.h"
#include "report/DoNotTrack.h"

namespace install {

std::string ExceptionEndpoint() {
    if (FuntionImpl::IsTestEnv())
        return "http://" + config::Settings::Get(config::Settings::kUpdateHost) + "/api/exception/send";
    return config::Settings::Get(config::Settings::kAlertExceptionUrl);
}

std::string ErrorReportBody(const CConfigure& config, const std::string& exceptionCode,
                            const std::string& packageAddress) {
    // One snapshot supplies both the id and the request URL, so they come from the same
    // configuration.
    const CConfigure::Snapshot product = config.Current();
    std::string body = "pid=" + std::to_string(product->downloaderId) + "&type=2&exception_code=" + exceptionCode +
                       "&other=" + product->requestUrl + "," + packageAddress;
    // The cut is at the end, so an overlong body loses the tail of the package address first.
    if (body.size() > 2047) body.resize(2047);
    return body;
}

int SendErrorReport(const std::string& body, std::string& response) {
    if (report::UserOptedOut()) {
        response.clear();
        LOG(INFO) << " Error report stays on this machine: DO_NOT_TRACK is set";
        return kErrorReportOptedOut;
    }
    CLibcurlTool tool;
    return tool.HttpPost(ExceptionEndpoint(), body, response, nullptr);
}

}  // namespace install

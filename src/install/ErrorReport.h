#pragma once
#include <string>

class CConfigure;

namespace install {

// The exception endpoint: the update server's in test mode, else the alert service's.
std::string ExceptionEndpoint();

// Body "pid=%d&type=2&exception_code=<code>&other=<request url>,<package url>",
// at most 2047 characters.
std::string ErrorReportBody(const CConfigure& config, const std::string& exceptionCode,
                            const std::string& packageAddress);

// What SendErrorReport answers when the user opted out (DO_NOT_TRACK).
inline constexpr int kErrorReportOptedOut = -99;

// Posts the report, unless the user opted out of tracking; the answer and
// the result are only for the log.
int SendErrorReport(const std::string& body, std::string& response);

}  // namespace install

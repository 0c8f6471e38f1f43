#pragma once
#include <string>

namespace weblog {

// The reporting library's object as the usage reporter sees it. Any thread
// may call; two calls may run at the same time.
class IWebLog {
public:
    virtual ~IWebLog() = default;
    // 0 with both outputs set, -1 otherwise. Also fetches the service address.
    virtual int GetUserIdentity(std::string& guid, std::string& userId) = 0;
    // Posts one data record built from a funnel record (JSON text). 0 when the
    // collector answered 200; the libcurl code when the POST failed; otherwise
    // the status minus 200.
    virtual int SoftDataReport(const std::string& json) = 0;
    // Sends one analytics event (query text). 0 on 204; -1 on any other
    // status; -3 when the POST failed; -2 for an empty query.
    virtual int SendGA4(const std::string& query) = 0;
};

}  // namespace weblog

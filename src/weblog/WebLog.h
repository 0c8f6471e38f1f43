#pragma once
#include <json/json.h>

#include <mutex>
#include <string>

#include "weblog/IWebLog.h"

namespace weblog {

// The shared reporting library's object. Made by CreateExportObj; the
// reporter's sending thread and callers that wait may use it at once.
class WebLog final : public IWebLog {
public:
    // workingFolder: where the marker files "test" and "proxy.txt" are looked up.
    explicit WebLog(std::string workingFolder);

    int GetUserIdentity(std::string& guid, std::string& userId) override;
    int SoftDataReport(const std::string& json) override;
    int SendGA4(const std::string& query) override;

    // The operation log of NSISLog: one GET to the user service; 0 or -1.
    int SendOperationLog(int opId, int softwareId, int languageId, int siteId);

    std::string UserServiceBase() const;

    // The data record posted for one funnel record (pure, for a given uid,
    // session id, OS version text and time).
    static Json::Value BuildDataRecord(const Json::Value& input, const std::string& uid,
                                       const std::string& sessionId, const std::string& osVersion,
                                       int64_t nowMsSinceEpoch);

private:
    void FetchServiceAddress();
    void LookUpPublicAddress();
    std::string Uid();
    std::string ProxyWord() const;

    const std::string workingFolder_;
    mutable std::mutex mutex_;  // guards the texts below, never held during a transfer
    std::string serviceBase_;
    std::string guid_, userId_;
    std::string country_, city_, ip_;

    std::once_flag uidOnce_;
    std::string uid_;
};

// Process-wide session id, made at the first SoftDataReport.
std::string SessionId();

}  // namespace weblog

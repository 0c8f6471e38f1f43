#pragma once
#include <json/json.h>

#include <mutex>
#include <optional>
#include <string>

#include "weblog/IWebLog.h"
#include "weblog/InstallIdentity.h"

namespace weblog {

// The shared reporting library's object. Made by CreateExportObj; the
// reporter's sending thread and callers that wait may use it at once.
class WebLog final : public IWebLog {
public:
    // privateFolder: the program's private folder, where the install identity
    // is kept and the marker files "test" and "proxy.txt" are looked up (only
    // there, never through a link); empty: no marker files, and an identity
    // for this run only.
    explicit WebLog(std::string privateFolder);

    int GetUserIdentity(std::string& guid, std::string& userId) override;
    int SoftDataReport(const std::string& json) override;
    int SendGA4(const std::string& query) override;

    // The operation log of NSISLog: one GET to the user service; 0 or -1.
    int SendOperationLog(int opId, int softwareId, int languageId, int siteId);

    std::string UserServiceBase() const;

    // The data record posted for one funnel record (pure, for a given uid,
    // session id, OS version text and time).
    static Json::Value BuildDataRecord(const Json::Value& input, const std::string& uid, const std::string& sessionId,
                                       const std::string& osVersion, int64_t nowMsSinceEpoch);

private:
    void FetchServiceAddress();
    void LookUpPublicAddress();
    // The random install identity, read or made at the first send.
    InstallIdentity Identity();
    // The marker file's text when it is there and ours; nothing otherwise.
    std::optional<std::string> MarkerFile(const char* name) const;
    std::string ProxyWord() const;

    const std::string privateFolder_;
    mutable std::mutex mutex_;  // guards the texts below, never held during a transfer
    std::string serviceBase_;
    std::string guid_, userId_;
    std::string country_, city_, ip_;

    std::once_flag identityOnce_;
    InstallIdentity identity_;
};

// Process-wide session id, made at the first SoftDataReport.
std::string SessionId();

}  // namespace weblog

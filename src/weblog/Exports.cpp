#include "weblog/Exports.h"

#include <new>
#include <thread>

#include "log/Log.h"
#include "platform/Folders.h"
#include "platform/Os.h"
#include "weblog/WebLog.h"

namespace {
// The private folder, never the current one: that may belong to anybody.
std::string PrivateFolder() { return platform::Os().folders->TempFolder(); }
}  // namespace

namespace weblog {

int RunNsisLog(int opId, int softwareId, int languageId, int siteId, const std::string& privateFolder) {
    WebLog log(privateFolder);
    std::string guid, userId;
    int rc = -1;
    // Starting at -1 makes the first try run. The same object then sends the log, using the user
    // id stored here.
    for (int i = 0; i < 3 && rc != 0; ++i) rc = log.GetUserIdentity(guid, userId);
    if (rc != 0) return -1;
    return log.SendOperationLog(opId, softwareId, languageId, siteId);
}

}  // namespace weblog

extern "C" {

weblog::IWebLog* CreateExportObj() { return new (std::nothrow) weblog::WebLog(PrivateFolder()); }

void DestroyExportObj(weblog::IWebLog* obj) { delete obj; }

int NSISLog(int opId, int softwareId, int languageId, int siteId) {
    try {
        std::thread([=, folder = PrivateFolder()] {
            weblog::RunNsisLog(opId, softwareId, languageId, siteId, folder);
        }).detach();
    } catch (const std::exception& e) {
        LOG(INFO) << " NSISLog: no thread: " << e.what();
    }
    return 0;
}

}  // extern "C"

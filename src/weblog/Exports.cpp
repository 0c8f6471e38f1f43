#include "weblog/Exports.h"

#include <filesystem>
#include <new>
#include <thread>

#include "log/Log.h"
#include "weblog/WebLog.h"

namespace {
std::string CurrentFolder() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    return ec ? std::string() : p.string();
}
}  // namespace

namespace weblog {

int RunNsisLog(int opId, int softwareId, int languageId, int siteId, const std::string& workingFolder) {
    WebLog log(workingFolder);
    std::string guid, userId;
    int rc = -1;
    for (int i = 0; i < 3 && rc != 0; ++i) rc = log.GetUserIdentity(guid, userId);
    if (rc != 0) return -1;
    return log.SendOperationLog(opId, softwareId, languageId, siteId);
}

}  // namespace weblog

extern "C" {

weblog::IWebLog* CreateExportObj() { return new (std::nothrow) weblog::WebLog(CurrentFolder()); }

void DestroyExportObj(weblog::IWebLog* obj) { delete obj; }

int NSISLog(int opId, int softwareId, int languageId, int siteId) {
    try {
        std::thread([=, folder = CurrentFolder()] { weblog::RunNsisLog(opId, softwareId, languageId, siteId, folder); })
            .detach();
    } catch (const std::exception& e) {
        LOG(INFO) << " NSISLog: no thread: " << e.what();
    }
    return 0;
}

}  // extern "C"

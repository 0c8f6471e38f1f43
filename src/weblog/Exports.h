#pragma once
#include "weblog/IWebLog.h"

// The library's entry points, exported by the executable with C linkage.
#define WEBLOG_EXPORT __attribute__((visibility("default")))

extern "C" {
// A new WebLog working in the program's private folder; null if it cannot be made.
WEBLOG_EXPORT weblog::IWebLog* CreateExportObj();
// Releases an object of CreateExportObj; null is ignored.
WEBLOG_EXPORT void DestroyExportObj(weblog::IWebLog* obj);
// For installer scripts: sends the operation log with the four numbers from a
// thread of its own (a WebLog of its own). Returns 0.
WEBLOG_EXPORT int NSISLog(int opId, int softwareId, int languageId, int siteId);
}

namespace weblog {
// The body of NSISLog's thread, run synchronously: the user identity (up to 3
// tries), then the operation log. Returns the operation log's result, 0 or -1.
int RunNsisLog(int opId, int softwareId, int languageId, int siteId, const std::string& privateFolder);
}  // namespace weblog

#include "weblog/DiagnosticLog.h"

#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Os.h"

namespace weblog {

std::string DiagnosticLogPath() { return platform::Os().folders->ExecutableDir() + "/Logs/.log"; }

void DiagnosticLog(const std::string& text) {
    static std::mutex mutex;
    const std::string path = DiagnosticLogPath();
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::path(path).parent_path(), ec)) return;

    const time_t t = std::chrono::system_clock::to_time_t(platform::Os().clock->WallNow());
    tm local{};
    localtime_r(&t, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%u/%u/%u-%u:%u:%u] ", unsigned(local.tm_year + 1900),
                  unsigned(local.tm_mon + 1), unsigned(local.tm_mday), unsigned(local.tm_hour), unsigned(local.tm_min),
                  unsigned(local.tm_sec));
    std::lock_guard<std::mutex> lock(mutex);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << stamp << text;
}

void DiagnosticLogCode(const char* format, int code) {
    char buf[256];
    // Text beyond 255 characters is cut off.
    std::snprintf(buf, sizeof buf, format, code);
    DiagnosticLog(buf);
}

}  // namespace weblog

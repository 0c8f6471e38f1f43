/*
 * Builds the run's timestamp and log path and configures the default logger in two stages.
 * ConfigureEarlyLog serves until the path is known, then ConfigureLog directs the output to the
 * file. Two atomics carry state between the calls: the mirror setting and whether a file is in
 * use.
 */
#include "config/LogSetup.h"

#include <atomic>

#include <time.h>

#include <cstdio>

#include "config/TestSettings.h"
#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Os.h"

namespace FuntionImpl {

std::string MakeRunTimestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const time_t seconds = system_clock::to_time_t(when);
    // The remainder is negative for times before 1970, so 1000 is added below: -250 becomes 750.
    const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000;
    tm local{};
    localtime_r(&seconds, &local);
    char buf[96];
    // Zero padding keeps each field at its width, so month 3 is 03 and 42 milliseconds are 042.
    std::snprintf(buf, sizeof buf, "%.4d%.2d%.2d%.2d%.2d%.2d%.3d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms < 0 ? ms + 1000 : ms));
    return buf;
}

std::string MakeRunTimestamp() { return MakeRunTimestamp(platform::Os().clock->WallNow()); }

std::string MakeLogFilePath(const std::string& workFolder, const std::string& packageFileName) {
    if (workFolder.empty()) return {};  // no working folder: no log file, never one at "/"
    std::string name = packageFileName;
    // The last four characters go, whatever they are: setup.exe in /work gives /work/setup.log,
    // and a name shorter than four gives /work/.log.
    name = name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
    return workFolder + "/" + name + ".log";
}

namespace {
std::atomic<bool> mirrorToStdout{true};
std::atomic<bool> toFile{false};
}  // namespace

bool LogGoesToFile() { return toFile.load(); }

// Takes effect at the next ConfigureEarlyLog or ConfigureLog; a logger already set up isn't
// changed.
void SetLogMirror(bool toStandardOutput) { mirrorToStdout.store(toStandardOutput); }

void ConfigureEarlyLog() {
    el::Configurations conf;
    conf.setToDefault();
    conf.set(el::Level::Global, el::ConfigurationType::Format, "%datetime--[Thread](%thread) %msg");
    conf.set(el::Level::Global, el::ConfigurationType::ToFile, "false");
    conf.set(el::Level::Global, el::ConfigurationType::ToStandardOutput, mirrorToStdout.load() ? "true" : "false");
    el::Loggers::reconfigureLogger("default", conf);
    toFile.store(false);
}

void ConfigureLog(const std::string& logFilePath) {
    el::Configurations conf;
    conf.setToDefault();
    conf.set(el::Level::Info, el::ConfigurationType::Format, "%datetime--[Thread](%thread) %msg");
    conf.set(el::Level::Info, el::ConfigurationType::Enabled, "true");
    conf.set(el::Level::Info, el::ConfigurationType::ToFile, logFilePath.empty() ? "false" : "true");
    conf.set(el::Level::Info, el::ConfigurationType::ToStandardOutput, mirrorToStdout.load() ? "true" : "false");
    conf.set(el::Level::Info, el::ConfigurationType::Filename, logFilePath);
    el::Loggers::reconfigureLogger("default", conf);
    toFile.store(!logFilePath.empty());
    // The test settings file is read before the log file opens; a run that
    // ignored it, and so talks to the real hosts, must say so in the file.
    if (logFilePath.empty()) return;
    // Only after the reconfigure above can this line reach the file. The early return leaves the
    // notice untaken for a later call that has a path.
    if (const auto notice = TakeIgnoredSettingsNotice()) LOG(INFO) << *notice;
}

}  // namespace FuntionImpl

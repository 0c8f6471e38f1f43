#include "ui/StartupReport.h"

#include <time.h>

#include <atomic>
#include <cstdio>

#include "config/CConfigure.h"
#include "config/Languages.h"
#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Os.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "report/Events.h"

namespace ui {

namespace {

std::atomic<bool> startTimeSent{false};

// "%04d-%02d-%02d %02d:%02d:%02d" of now in UTC+8.
std::string ChinaTime() {
    const auto now = platform::Os().clock->WallNow() + std::chrono::hours(8);
    // The eight hours are added before the split and gmtime_r ignores the local time zone, so
    // 20:30 UTC comes out as 04:30 of the next day on any machine.
    const time_t t = std::chrono::system_clock::to_time_t(now);
    tm parts{};
    gmtime_r(&t, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

}  // namespace

void LogProgram() {
    const auto& system = *platform::Os().system;
    const bool wow64 = system.IsWow64();
    // Values are read before the log statement: nothing inside one may take a lock.
    const std::string version = system.GetModuleVersion(platform::Os().folders->ExecutablePath());
    const auto processId = system.ProcessId();
    LOG(INFO) << " Downloader version: " << version << ", 64Bit: " << (wow64 ? "True" : "False")
              << ", proc_id=" << processId;
}

void LogScreenAndRequest(const Shell::DisplayMode& display, const CConfigure& config) {
    LOG(INFO) << " Screen: " << display.width << "*" << display.height << ", " << display.scale;
    const CConfigure::Snapshot product = config.Current();
    LOG(INFO) << " Request For Product Config -- "
              << "[Downloader Id]: " << product->downloaderId << " [Site Id]: " << product->siteId
              << " [Language Id]: " << product->languageId;
}

std::string MachineEventsKey(const std::string& company) { return "SOFTWARE\\" + company + "\\Downloader2.5.0"; }

void SendStartupEvents(report::UsageSink& events, const std::string& company, bool regionBlocked, int width,
                       int height) {
    auto& reporter = events;
    const std::string gaKey = MachineEventsKey(company);
    report::events::AppStart(reporter);

    auto& registry = *platform::Os().registry;
    const auto gaPc = registry.GetString(platform::Hive::LocalMachine, gaKey, "GA_PC");
    if ((!gaPc || gaPc->empty()) && !regionBlocked) {
        const bool wow64 = platform::Os().system->IsWow64();
        report::events::SysOs(reporter, platform::Os().system->GetSystemOsName() + (wow64 ? " 64bit" : " 32bit"));
        report::events::SysLanguage(reporter, FuntionImpl::GetUiLanguageName());
        report::events::SysScreenResolution(reporter, width, height);
        registry.CreateKey(platform::Hive::LocalMachine, gaKey);
        registry.SetString(platform::Hive::LocalMachine, gaKey, "GA_PC", "1");
    }
    if (regionBlocked) return;
    report::events::Launch(reporter);
}

void SendStartTimeOnce(report::UsageSink& events) {
    // exchange sets the flag and returns its old value in one step, so of two threads arriving
    // together only one goes on.
    if (startTimeSent.exchange(true)) return;
    const std::string when = ChinaTime();
    // In ChinaTime's fixed layout the first 10 characters are the date, and the 2 from offset 11,
    // after the blank, are the hour.
    report::events::StartTime(events, when.substr(0, 10), when.substr(11, 2));
}

}  // namespace ui

#include "report/Events.h"

#include <cstdio>

namespace report::events {
namespace {

const char* RetryLabel(bool retry) { return retry ? "Retry" : "First"; }

// Fixes the event type, the category and the label, which is the literal text "null". Funnel
// records made here are queued, not waited for.
void Funnel(UsageSink& sink, const char* coreFuncName, int step, const std::string& action, bool toolkit = false) {
    sink.AddUserLog_funnel("CoreFuncEvent", coreFuncName, step, "Download", action, "null", false, toolkit);
}

// Start and end records both carry step 0 and differ only in their action; the numbered steps
// begin at 1.
void FunnelStart(UsageSink& sink, const char* coreFuncName) { Funnel(sink, coreFuncName, 0, "CoreFuncStart"); }
void FunnelEnd(UsageSink& sink, const char* coreFuncName) { Funnel(sink, coreFuncName, 0, "CoreFuncEnd"); }

// The error funnels: a start record before the first error of the run, then
// one numbered step per error; the toolkit's steps are marked as its own.
void ErrorFunnelStep(UsageSink& sink, const char* name, bool& seen, int& next, const std::string& code,
                     bool toolkitStep) {
    // seen and next refer to the counters shared through the sink, so the caller must hold their
    // mutex. The flag goes up before the start record, which is therefore sent once however many
    // errors follow.
    if (!seen) {
        seen = true;
        FunnelStart(sink, name);
    }
    // The record takes the number from before the increment, so consecutive errors get consecutive
    // steps.
    Funnel(sink, name, next++, code, toolkitStep);
}

std::string Seconds(int64_t seconds) { return std::to_string(seconds); }

}  // namespace

// The stage is the literal "null" here; KeypointClose passes the real one in the same place.
void AppStart(UsageSink& sink) {
    sink.AddUserLog("CrashRate", "Start", "");
    sink.AddUserLog_funnel("Keypoint", "null", 0, "CorePublicModule", "Start", "null", false, false);
}

void SysOs(UsageSink& sink, const std::string& osName) { sink.AddUserLog("PC", "SysOS", osName); }
void SysLanguage(UsageSink& sink, const std::string& languageName) {
    sink.AddUserLog("PC", "SysLanguage", languageName);
}
void SysScreenResolution(UsageSink& sink, int width, int height) {
    // Two ints of at most 11 characters, the star and the terminator need 24 bytes, so the text is
    // not cut short. A 1920 by 1080 screen gives "1920*1080".
    char resolution[64];
    std::snprintf(resolution, sizeof resolution, "%d*%d", width, height);
    sink.AddUserLog("PC", "SysScreenResolution", resolution);
}

// Sends the whole BeforeDownload funnel in one go: start, its single step and end.
void Launch(UsageSink& sink) {
    sink.AddUserLog("Download", "1.Launch", "");
    FunnelStart(sink, "BeforeDownload");
    Funnel(sink, "BeforeDownload", 1, "Launch");
    FunnelEnd(sink, "BeforeDownload");
}

void ClickToShowTime(UsageSink& sink, int64_t ms) { sink.AddUserLog("Other", "ClickToShowTime", std::to_string(ms)); }
void CountryStartupForbidden(UsageSink& sink) { sink.AddUserLog("Other", "CountryStartupForbided", ""); }

void CrashRateClose(UsageSink& sink, const std::string& code) {
    {
        // Ends only the error funnels that were started in this run. The flags stay set, so a
        // second call would send the end records again. The lock is released before the closing
        // event is added.
        auto& funnels = sink.Funnels();
        std::lock_guard<std::mutex> lock(funnels.mutex);
        if (funnels.flowSeen) FunnelEnd(sink, "FlowError");
        if (funnels.toolkitSeen) FunnelEnd(sink, "FlowIsChToolKitError");
    }
    sink.AddUserLog("CrashRate", "Close", code);
}

void KeypointClose(UsageSink& sink, const std::string& stage) {
    sink.AddUserLog_funnel("Keypoint", stage, 0, "CorePublicModule", "Close", "null");
}

// Opens the Downloading funnel with step 1; Downloading and DownFinish add steps 2 and 3, the
// sub-programs follow from 4, and DownloadEnd closes it.
void DownStart(UsageSink& sink) {
    sink.AddUserLog("Download", "2.DownStart", "");
    FunnelStart(sink, "Downloading");
    Funnel(sink, "Downloading", 1, "DownStart");
}

void StartTime(UsageSink& sink, const std::string& date, const std::string& hour) {
    sink.AddUserLog("Download", "StartTimeDate", date);
    sink.AddUserLog("Download", "StartTimeHour", hour);
}

void SetLanguage(UsageSink& sink, const std::string& languageName) {
    sink.AddUserLog("Other", "SetLanguage", languageName);
}
void SetPath(UsageSink& sink) { sink.AddUserLog("Other", "SetPath", ""); }

// Opens the Downloading funnel afresh for the new attempt, without a numbered step of its own.
void ClickTryAgain(UsageSink& sink, bool retry) {
    sink.AddUserLog("Download", "8-1.ClickTryAgain", RetryLabel(retry));
    FunnelStart(sink, "Downloading");
}

void ClickInstallLink(UsageSink& sink, bool retry) {
    sink.AddUserLog("Download", "8-2.ClickInstallLink", RetryLabel(retry));
}

// wait applies to the analytics event alone; the two funnel records are queued in either case.
void ProgramLaunch(UsageSink& sink, bool wait) {
    sink.AddUserLog("Download", "7.ProgramLaunch", "", wait);
    FunnelStart(sink, "Starting");
    Funnel(sink, "Starting", 1, "ProgramLaunch");
}

void PackageSize(UsageSink& sink, int64_t bytes) {
    char size[64];
    // Dividing by 1024.0 makes this floating-point arithmetic, which keeps the fraction: 1572864
    // bytes become "1.50MB".
    std::snprintf(size, sizeof size, "%.2fMB", bytes / 1024.0 / 1024.0);
    sink.AddUserLog("Other", "PackageSize", size);
}

void DownFail(UsageSink& sink, bool retry) { sink.AddUserLog("Download", "8.DownFail", RetryLabel(retry)); }

// The lock is held while the records are handed over, so two threads failing together cannot both
// send the start record or use the same step number. It is released before the plain event is
// added.
void FlowError(UsageSink& sink, const std::string& code) {
    {
        auto& funnels = sink.Funnels();
        std::lock_guard<std::mutex> lock(funnels.mutex);
        ErrorFunnelStep(sink, "FlowError", funnels.flowSeen, funnels.flowNext, code, false);
    }
    sink.AddUserLog("Other", "FlowError", code);
}

// Counts apart from FlowError: the toolkit funnel has its own flag and next number, so errors of
// one kind leave no gaps in the other. Its steps carry the toolkit mark, its start record does
// not.
void ToolkitFlowError(UsageSink& sink, const std::string& code) {
    {
        auto& funnels = sink.Funnels();
        std::lock_guard<std::mutex> lock(funnels.mutex);
        ErrorFunnelStep(sink, "FlowIsChToolKitError", funnels.toolkitSeen, funnels.toolkitNext, code, true);
    }
    sink.AddUserLog("Other", "FlowErrorIsChToolKitErrorCode", code);
}

void NoEnoughSpace(UsageSink& sink, const std::string& where, uint64_t freeBytes) {
    FlowError(sink, flow_errors::kNoRoom);
    sink.AddUserLog("Other", "NoEnoughSpace", where + "_" + std::to_string(freeBytes));
}

void DownloadEnvReady(UsageSink& sink) {
    sink.AddUserLog_funnelEx("Download", "DownloadEnvReady", std::string(), std::string());
}
void ProcessNeedRestart(UsageSink& sink) { sink.AddUserLog("Other", "ProcessNeedRestartSign", ""); }

void DownloadConfigReady(UsageSink& sink, const std::string& addressKey) {
    sink.AddUserLog_funnelEx("Download", "DownloadConfigReady", "DownloadConfigReadyCDN", addressKey);
}

void SixtyFourBitLinkReplaced(UsageSink& sink) { sink.AddUserLog("Download", "64PC32Link", ""); }

void Downloading(UsageSink& sink, bool retry) {
    sink.AddUserLog("Download", "3.Downloading...", RetryLabel(retry));
    Funnel(sink, "Downloading", 2, "Downloading");
}

void DownFinish(UsageSink& sink, const std::string& label, int64_t seconds) {
    sink.AddUserLog("Download", "4.DownFinsh", label);
    Funnel(sink, "Downloading", 3, "DownFinsh");
    sink.AddUserLog("Other", "MDownloadTime", Seconds(seconds));
}

void SliceDownloadStart(UsageSink& sink) {
    sink.AddUserLog_funnelEx("Download", "SliceDownloadStart", std::string(), std::string());
}

void SliceDownloading(UsageSink& sink) {
    sink.AddUserLog_funnelEx("Download", "SliceDownloading", "", "", false, false);
}

void CdnInfo(UsageSink& sink, const std::string& info) { sink.AddUserLog("Other", "CDNInfor", info); }
void CdnStatus(UsageSink& sink, const std::string& status) {
    sink.AddUserLog("Download", "3.CDNStatus", status, false);
}
void SizeProbes(UsageSink& sink, const std::string& results) { sink.AddUserLog("Other", "Download", results, false); }
void DownErrorCode(UsageSink& sink, int rc) { sink.AddUserLog("Other", "DownErrorCode", "error" + std::to_string(rc)); }

void AverageSpeed(UsageSink& sink, bool deliveryHost, const std::string& speed) {
    sink.AddUserLog("DownloadSpeed", deliveryHost ? "CDN" : "Server", speed, false);
}

// Closes the Downloading funnel, so the sub-programs' download steps have to be sent before it.
// The duration goes out twice: as a bucket split by kind of host, and as whole seconds.
void DownloadEnd(UsageSink& sink, const std::string& speed, bool deliveryHost, const std::string& bucket,
                 int wholeSeconds) {
    FunnelEnd(sink, "Downloading");
    sink.AddUserLog("Other", "DownloadSpeed", speed);
    sink.AddUserLog("DownloadTime", deliveryHost ? "CDN" : "Server", bucket);
    sink.AddUserLog("Other", "DownloadTime", std::to_string(wholeSeconds));
}

void DownloadSuccess(UsageSink& sink, const std::string& addressKey) {
    sink.AddUserLog_funnelEx("Download", "DownloadSuccess", "DownloadSuccessCDN", addressKey);
}

// Opens the Md5Check funnel with step 1. Md5CheckFinish adds step 2 for the main package, and
// Md5CheckEnd closes the funnel after any sub-program steps.
void Md5CheckStart(UsageSink& sink) {
    sink.AddUserLog("Download", "Md5CheckStart", "");
    FunnelStart(sink, "Md5Check");
    Funnel(sink, "Md5Check", 1, "Md5CheckStart");
}

void Md5CheckFinish(UsageSink& sink, int64_t seconds) {
    sink.AddUserLog("Download", "Md5CheckFinsh", "");
    sink.AddUserLog("Other", "MMD5CheckTime", Seconds(seconds));
    Funnel(sink, "Md5Check", 2, "Md5CheckFinsh");
}

void Md5CheckEnd(UsageSink& sink, int64_t seconds) {
    sink.AddUserLog("Other", "MD5CheckTime", Seconds(seconds));
    FunnelEnd(sink, "Md5Check");
}

void ProgramInstall(UsageSink& sink, bool retry) {
    sink.AddUserLog("Download", "5.ProgramInstall", RetryLabel(retry));
    FunnelStart(sink, "Installing");
    Funnel(sink, "Installing", 1, "ProgramInstall");
}

void InstallTimedOut(UsageSink& sink) {
    FlowError(sink, flow_errors::kInstallerTimedOut);
    FunnelEnd(sink, "Installing");
}

// Ends the main package's part only; the funnel stays open for the sub-programs until InstallEnd.
void ProgramFinish(UsageSink& sink, int64_t seconds) {
    sink.AddUserLog("Other", "MInstallTime", Seconds(seconds));
    Funnel(sink, "Installing", 2, "ProgramFinsh");
}

void InstallEnd(UsageSink& sink, bool retry, int64_t seconds) {
    sink.AddUserLog("Download", "6.ProgramFinsh", RetryLabel(retry));
    FunnelEnd(sink, "Installing");
    sink.AddUserLog("Other", "InstallTime", Seconds(seconds));
}

void ProductVersion(UsageSink& sink, const std::string& version) {
    sink.AddUserLog("Other", "ProductVersion", version);
}

void StartWindow(UsageSink& sink, int gifDuration) {
    // Without the waiting window the program may end at once: sent before going on.
    sink.AddUserLog("Download", "9.StartWindow", std::to_string(gifDuration), gifDuration == 0);
    // Queued even when the event above was waited for, so only that event is sure to have been
    // tried before this function returns.
    Funnel(sink, "Starting", 2, "StartWindow");
}

// Sub-programs share step 3 here; the number in the action tells them apart, unlike in the other
// funnels, where the step itself moves on.
void StartWindowToolkit(UsageSink& sink, int number) {
    sink.AddUserLog("Download", "9.StartWindowIsChToolKit", std::to_string(number));
    Funnel(sink, "Starting", 3, "StartWindow_" + std::to_string(number), true);
}

void StartingEnd(UsageSink& sink) { FunnelEnd(sink, "Starting"); }

void StartWindowError(UsageSink& sink, int error) {
    sink.AddUserLog("Other", "StartWindowError", std::to_string(error));
}

// The sub-programs' steps follow the main package's in each funnel, two per sub-program.
void ToolkitDownloading(UsageSink& sink, size_t index, const std::string& number) {
    sink.AddUserLog("Download", "3.DownloadingIsChToolKit", number);
    // The main package holds steps 1 to 3, so index 0 gets step 4 and index 1 gets step 6;
    // ToolkitDownFinish takes 5 and 7 between and after them.
    Funnel(sink, "Downloading", static_cast<int>(2 * index + 4), "Downloading_" + number, true);
}

void ToolkitDownFinish(UsageSink& sink, size_t index, const std::string& number) {
    sink.AddUserLog("Download", "4.DownFinshIsChToolKit", number);
    Funnel(sink, "Downloading", static_cast<int>(2 * index + 5), "DownFinsh_" + number, true);
}

void ToolkitDownErrorCode(UsageSink& sink, int rc) {
    sink.AddUserLog("Other", "DownErrorIsChToolKitErrorCode", "error" + std::to_string(rc));
}

void ToolkitMd5CheckStart(UsageSink& sink, size_t index, const std::string& number) {
    sink.AddUserLog("Download", "Md5CheckStartIsChToolKit", number);
    // This funnel has only two main steps, so the sub-programs begin at 3: index 0 takes 3 and 4,
    // index 1 takes 5 and 6.
    Funnel(sink, "Md5Check", static_cast<int>(2 * index + 3), "Md5CheckStart_" + number, true);
}

void ToolkitMd5CheckFinish(UsageSink& sink, size_t index, const std::string& number) {
    sink.AddUserLog("Download", "Md5CheckFinshIsChToolKit", number);
    Funnel(sink, "Md5Check", static_cast<int>(2 * index + 4), "Md5CheckFinsh_" + number, true);
}

void ToolkitProgramInstall(UsageSink& sink, size_t index, const std::string& number) {
    sink.AddUserLog("Download", "5.ProgramInstallIsChToolKit", number);
    // Numbered as in the Md5Check funnel, since the main package again uses steps 1 and 2: index 2
    // starts at 7 and finishes at 8.
    Funnel(sink, "Installing", static_cast<int>(2 * index + 3), "ProgramInstall_" + number, true);
}

void ToolkitProgramFinish(UsageSink& sink, size_t index, const std::string& number) {
    sink.AddUserLog("Download", "6.ProgramFinshIsChToolKit", number);
    Funnel(sink, "Installing", static_cast<int>(2 * index + 4), "ProgramFinsh_" + number, true);
}

void CbsTime(UsageSink& sink, bool sync, int64_t elapsedMs) {
    // Integer division drops the rest: 2999 ms is reported as "2", and anything under a second as
    // "0".
    const std::string seconds = std::to_string(static_cast<int>(elapsedMs / 1000));
    sink.AddUserLog("Other", sync ? "SyncGetCbsTime" : "AsyncGetCbsTime", seconds, false);
}

}  // namespace report::events

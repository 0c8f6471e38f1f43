#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "report/UsageSink.h"

// Every usage event the program sends, by name. Categories, actions, labels,
// funnel steps and wait flags are written here and nowhere else, because the
// collector's reports are keyed on them.
namespace report::events {

// Start-up and the welcome view.
void AppStart(UsageSink& sink);
void SysOs(UsageSink& sink, const std::string& osName);
void SysLanguage(UsageSink& sink, const std::string& languageName);
void SysScreenResolution(UsageSink& sink, int width, int height);
void Launch(UsageSink& sink);
void ClickToShowTime(UsageSink& sink, int64_t ms);
void CountryStartupForbidden(UsageSink& sink);
// The window closes; code and stage tell how far the run came. The close
// also ends the error funnels that were started.
void CrashRateClose(UsageSink& sink, const std::string& code);
void KeypointClose(UsageSink& sink, const std::string& stage);

// The user's actions.
void DownStart(UsageSink& sink);
void StartTime(UsageSink& sink, const std::string& date, const std::string& hour);
void SetLanguage(UsageSink& sink, const std::string& languageName);
void SetPath(UsageSink& sink);
void ClickTryAgain(UsageSink& sink, bool retry);
void ClickInstallLink(UsageSink& sink, bool retry);
void ProgramLaunch(UsageSink& sink, bool wait);
void PackageSize(UsageSink& sink, int64_t bytes);
void DownFail(UsageSink& sink, bool retry);

// Errors: each also steps the matching error funnel.
void FlowError(UsageSink& sink, const std::string& code);
void ToolkitFlowError(UsageSink& sink, const std::string& code);

// Before the download.
// where: "download" (the temporary folder) or "install".
void NoEnoughSpace(UsageSink& sink, const std::string& where, uint64_t freeBytes);
void DownloadEnvReady(UsageSink& sink);
void ProcessNeedRestart(UsageSink& sink);
void DownloadConfigReady(UsageSink& sink, const std::string& addressKey);
void SixtyFourBitLinkReplaced(UsageSink& sink);

// The download. label: "First", "Retry" or "AutoRetry".
void Downloading(UsageSink& sink, bool retry);
void DownFinish(UsageSink& sink, const std::string& label, int64_t seconds);
void SliceDownloadStart(UsageSink& sink);
void SliceDownloading(UsageSink& sink);
void CdnInfo(UsageSink& sink, const std::string& info);
void CdnStatus(UsageSink& sink, const std::string& status);
void SizeProbes(UsageSink& sink, const std::string& results);
void DownErrorCode(UsageSink& sink, int rc);
// A finished file's average speed, "x.xMB/s".
void AverageSpeed(UsageSink& sink, bool deliveryHost, const std::string& speed);
void DownloadEnd(UsageSink& sink, const std::string& speed, bool deliveryHost, const std::string& bucket,
                 int wholeSeconds);
void DownloadSuccess(UsageSink& sink, const std::string& addressKey);

// The checks and the install.
void Md5CheckStart(UsageSink& sink);
void Md5CheckFinish(UsageSink& sink, int64_t seconds);
void Md5CheckEnd(UsageSink& sink, int64_t seconds);
void ProgramInstall(UsageSink& sink, bool retry);
void InstallTimedOut(UsageSink& sink);
void ProgramFinish(UsageSink& sink, int64_t seconds);
void InstallEnd(UsageSink& sink, bool retry, int64_t seconds);
void ProductVersion(UsageSink& sink, const std::string& version);

// The product's start.
void StartWindow(UsageSink& sink, int gifDuration);
void StartWindowToolkit(UsageSink& sink, int number);
void StartingEnd(UsageSink& sink);
void StartWindowError(UsageSink& sink, int error);

// The tool-kit's sub-programs: index is the sub-program's place in the list,
// number the parent id its record names.
void ToolkitDownloading(UsageSink& sink, size_t index, const std::string& number);
void ToolkitDownFinish(UsageSink& sink, size_t index, const std::string& number);
void ToolkitDownErrorCode(UsageSink& sink, int rc);
void ToolkitMd5CheckStart(UsageSink& sink, size_t index, const std::string& number);
void ToolkitMd5CheckFinish(UsageSink& sink, size_t index, const std::string& number);
void ToolkitProgramInstall(UsageSink& sink, size_t index, const std::string& number);
void ToolkitProgramFinish(UsageSink& sink, size_t index, const std::string& number);

// The background queries.
void CbsTime(UsageSink& sink, bool sync, int64_t elapsedMs);

}  // namespace report::events

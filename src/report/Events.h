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

// The labels of the "FlowError" events. The collector counts them by label,
// so a code never changes meaning and a new one takes the next number.
namespace flow_errors {
inline constexpr char kQueryTimedOut[] = "DL002";        // the update query's time-out (libcurl 28)
inline constexpr char kQueryHostUnknown[] = "DL003";     // the update host's name did not resolve (libcurl 6)
inline constexpr char kNoPrivacyLink[] = "DL004";        // a language's privacy address is empty
inline constexpr char kNoLicenceLink[] = "DL005";        // a language's licence address is empty
inline constexpr char kNoRoom[] = "DL008";               // a drive is short of space
inline constexpr char kInstallFolderFailed[] = "DL009";  // refused or not made
inline constexpr char kNetworkDown[] = "DL010";
inline constexpr char kNoData[] = "DL011";
inline constexpr char kSizeProbeFailed[] = "DL012";
inline constexpr char kDigestWrong[] = "DL013";
inline constexpr char kSignatureWrong[] = "DL014";
inline constexpr char kDigestAndSignatureWrong[] = "DL015";
inline constexpr char kInstallerTimedOut[] = "DL016";
inline constexpr char kDownloadFailed[] = "DL017";  // any other download result
inline constexpr char kProductStartFailed[] = "DL019";
inline constexpr char kTooManyRedirects[] = "DL022";
inline constexpr char kNoAddress[] = "DL023";
inline constexpr char kInstallerFailed[] = "DL024";  // the installer ran and failed
}  // namespace flow_errors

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

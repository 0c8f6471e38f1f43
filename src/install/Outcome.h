#pragma once
#include <cstdint>
#include <string>

// How an installation run ends, one row per way, and everything each way
// sends: the window message and its wParam, the message box, the
// "FlowError" label, the error report and the console's exit code. Rows are
// only ever appended; the numbers reach the collector and the window.
namespace install {

// Message box kinds. 1 and 13 have no texts and no caller.
enum EnumMsgType {
    MsgReplace = 0,
    MsgUnused1 = 1,
    MsgCancel = 2,
    MsgAppExist = 3,
    MsgPathError = 4,
    MsgNetFramework = 5,
    MsgInstallRunTimeOut = 6,
    MsgMd5Fail = 7,
    MsgUrlFail = 8,
    MsgInternetFail = 9,
    MsgInternetTimeout = 10,
    MsgNoEnoughSpace = 11,
    MsgClickShortcutToLaunch = 12,
    MsgUnused13 = 13,
    MsgNotSupportCountry = 14,
};
inline constexpr int kMsgKindCount = 15;

// The console's exit codes.
enum ConsoleExit {
    kExitFinished = 0,
    kExitFailed = 1,
    kExitUsage = 2,
    kExitRegionBlocked = 3,
    kExitAnotherInstance = 4
};

enum class Outcome {
    Finished,              // installed; the product starts
    DownloadOnlyDone,      // not an installer: saved for the user
    Stopped,               // the window closed meanwhile: nothing is posted
    NoRoom,                // a drive is short (the event comes with the space check)
    DownloadFolderFailed,  // the private download folder cannot be made
    NoAddress,             // no usable package address
    NetworkDown,           // download results, each its own row
    NoData,
    CdnFailed,
    SizeProbeFailed,
    TooManyRedirects,
    DownloadFailed,  // any other download result
    FlowStopped,     // an error stopped the flow
    DigestWrong,     // the signature is good: the installation goes on
    SignatureWrong,
    DigestAndSignatureWrong,
    DownloadOnlyDigestWrong,  // nothing signs a plain download
    InstallerTimedOut,
    InstallerFailed,
    SubProgramFailed,
    InstallFolderFailed,  // refused or not made, before the flow starts
    ProductStartFailed,
};

inline constexpr int kNoMessage = 0;
inline constexpr int kNoBox = -1;
// wParam of a row that carries a number of its own: the download result, the
// installer's exit status.
inline constexpr int64_t kCarried = -1;
// The wParam of MSG_DOWNLOAD_FAILED when an error stopped the flow; no
// download result has this value.
inline constexpr int64_t kFlowErrorParam = 100;
// The wParam of MSG_DOWNLOAD_FAILED without a usable package address.
inline constexpr int64_t kNoAddressParam = 14;

struct OutcomeRow {
    Outcome outcome;
    int message;            // kNoMessage: none
    int64_t wparam;         // or kCarried
    int box;                // EnumMsgType, or kNoBox
    const char* flowError;  // the "FlowError" label, or null
    const char* report;     // the error report's label, or null
    bool reportNumbered;    // the label ends with the row's number (load source, exit status)
    int consoleExit;
};

const OutcomeRow& RowOf(Outcome outcome);
// The row of a download result other than success.
const OutcomeRow& DownloadOutcome(int result);
// The row a window message and its wParam stand for; Finished for messages
// that end nothing.
const OutcomeRow& OutcomeOfMessage(int message, int64_t wparam);
// The wParam the row's message carries.
int64_t MessageParam(const OutcomeRow& row, int64_t carried);
// The error report's label; empty when the row sends none.
std::string ReportLabel(const OutcomeRow& row, int number);
// A sub-program's failed download: its labels know no redirect row.
const char* SubProgramDownloadError(int result);

}  // namespace install

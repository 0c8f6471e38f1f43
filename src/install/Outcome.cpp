#include "install/Outcome.h"

#include <iterator>

#include "download/EnumErrorCode.h"
#include "queries/WindowMessages.h"
#include "report/Events.h"

namespace install {

namespace {

namespace codes = report::events::flow_errors;

// clang-format off
constexpr OutcomeRow kRows[] = {
    // outcome                           message                   wParam                  box                    FlowError                          report                      numbered exit
    {Outcome::Finished,                  MSG_INSTALL_FINISHED,     0,                      kNoBox,                nullptr,                           nullptr,                    false, kExitFinished},
    {Outcome::DownloadOnlyDone,          MSG_DOWNLOAD_ONLY_DONE,   0,                      kNoBox,                nullptr,                           nullptr,                    false, kExitFinished},
    {Outcome::Stopped,                   kNoMessage,               0,                      kNoBox,                nullptr,                           nullptr,                    false, kExitFailed},
    {Outcome::NoRoom,                    MSG_INSTALL_ABORTED,      0,                      kNoBox,                nullptr,                           nullptr,                    false, kExitFailed},
    {Outcome::DownloadFolderFailed,      MSG_DOWNLOAD_FAILED,      EC_OpenLocalFileFailed, MsgUrlFail,            nullptr,                           nullptr,                    false, kExitFailed},
    {Outcome::NoAddress,                 MSG_DOWNLOAD_FAILED,      kNoAddressParam,        MsgUrlFail,            codes::kNoAddress,                 nullptr,                    false, kExitFailed},
    {Outcome::NetworkDown,               MSG_DOWNLOAD_FAILED,      EC_NetworkDown,         MsgInternetFail,       codes::kNetworkDown,               nullptr,                    false, kExitFailed},
    {Outcome::NoData,                    MSG_DOWNLOAD_FAILED,      EC_NoSpeed,             MsgInternetTimeout,    codes::kNoData,                    nullptr,                    false, kExitFailed},
    {Outcome::CdnFailed,                 MSG_DOWNLOAD_FAILED,      EC_CdnFailed,           MsgInternetTimeout,    codes::kDownloadFailed,            nullptr,                    false, kExitFailed},
    {Outcome::SizeProbeFailed,           MSG_DOWNLOAD_FAILED,      EC_GetSizeFailed,       MsgUrlFail,            codes::kSizeProbeFailed,           nullptr,                    false, kExitFailed},
    {Outcome::TooManyRedirects,          MSG_DOWNLOAD_FAILED,      EC_TooManyRedirects,    MsgUrlFail,            codes::kTooManyRedirects,          "Url_Too_Many_Redirects",   false, kExitFailed},
    {Outcome::DownloadFailed,            MSG_DOWNLOAD_FAILED,      kCarried,               MsgUrlFail,            codes::kDownloadFailed,            nullptr,                    false, kExitFailed},
    {Outcome::FlowStopped,               MSG_DOWNLOAD_FAILED,      kFlowErrorParam,        MsgUrlFail,            nullptr,                           nullptr,                    false, kExitFailed},
    {Outcome::DigestWrong,               kNoMessage,               0,                      kNoBox,                codes::kDigestWrong,               "MD5_Check_Fail_Cfg",       true,  kExitFinished},
    {Outcome::SignatureWrong,            MSG_PACKAGE_CHECK_FAILED, 0,                      MsgMd5Fail,            codes::kSignatureWrong,            "Hash_Check_Fail_Cfg",      true,  kExitFailed},
    {Outcome::DigestAndSignatureWrong,   MSG_PACKAGE_CHECK_FAILED, 0,                      MsgMd5Fail,            codes::kDigestAndSignatureWrong,   "MD5_Hash_Check_Fail_Cfg",  true,  kExitFailed},
    {Outcome::DownloadOnlyDigestWrong,   MSG_PACKAGE_CHECK_FAILED, 0,                      MsgMd5Fail,            codes::kDigestWrong,               "MD5_Check_Fail_Cfg",       true,  kExitFailed},
    {Outcome::InstallerTimedOut,         MSG_INSTALL_TIMEOUT,      0,                      MsgInstallRunTimeOut,  codes::kInstallerTimedOut,         nullptr,                    false, kExitFailed},
    {Outcome::InstallerFailed,           MSG_INSTALLER_FAILED,     kCarried,               kNoBox,                codes::kInstallerFailed,           "Installer_Exit_Status_",   true,  kExitFailed},
    {Outcome::SubProgramFailed,          MSG_INSTALLER_FAILED,     kCarried,               kNoBox,                codes::kInstallerFailed,           "Installer_Exit_Status_",   true,  kExitFailed},
    {Outcome::InstallFolderFailed,       kNoMessage,               0,                      MsgPathError,          codes::kInstallFolderFailed,       nullptr,                    false, kExitFailed},
    {Outcome::ProductStartFailed,        kNoMessage,               0,                      MsgClickShortcutToLaunch, codes::kProductStartFailed,     nullptr,                    false, kExitFinished},
};
// clang-format on

constexpr bool RowsInOrder() {
    for (size_t i = 0; i < std::size(kRows); ++i)
        if (static_cast<size_t>(kRows[i].outcome) != i) return false;
    return true;
}
static_assert(RowsInOrder(), "one row per outcome, in the enum's order");

}  // namespace

const OutcomeRow& RowOf(Outcome outcome) { return kRows[static_cast<size_t>(outcome)]; }

const OutcomeRow& DownloadOutcome(int result) {
    for (const OutcomeRow& row : kRows)
        if (row.message == MSG_DOWNLOAD_FAILED && row.wparam == result &&
            row.outcome != Outcome::DownloadFolderFailed && row.outcome != Outcome::NoAddress &&
            row.outcome != Outcome::FlowStopped)
            return row;
    return RowOf(Outcome::DownloadFailed);
}

const OutcomeRow& OutcomeOfMessage(int message, int64_t wparam) {
    const OutcomeRow* carried = nullptr;
    for (const OutcomeRow& row : kRows) {
        if (row.message != message) continue;
        if (row.wparam == wparam) return row;
        if (row.wparam == kCarried && carried == nullptr) carried = &row;
    }
    if (carried != nullptr) return *carried;
    for (const OutcomeRow& row : kRows)
        if (row.message == message) return row;
    return RowOf(Outcome::Finished);
}

int64_t MessageParam(const OutcomeRow& row, int64_t carried) { return row.wparam == kCarried ? carried : row.wparam; }

std::string ReportLabel(const OutcomeRow& row, int number) {
    if (row.report == nullptr) return {};
    return row.reportNumbered ? row.report + std::to_string(number) : row.report;
}

const char* SubProgramDownloadError(int result) {
    const OutcomeRow& row = DownloadOutcome(result);
    return row.outcome == Outcome::TooManyRedirects ? RowOf(Outcome::DownloadFailed).flowError : row.flowError;
}

}  // namespace install

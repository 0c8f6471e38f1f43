#include "install/InstallFlow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "config/CConfigure.h"
#include "config/Languages.h"
#include "config/Settings.h"
#include "config/TestSettings.h"
#include "config/WorkFiles.h"
#include "download/CLibcurlTool.h"
#include "download/DownLoadImpl.h"
#include "download/EnumErrorCode.h"
#include "download/checkMD5.h"
#include "install/ErrorReport.h"
#include "install/FailureCauses.h"
#include "install/InstallHost.h"
#include "install/InstallSession.h"
#include "install/InstallTuning.h"
#include "install/InstallerRun.h"
#include "install/KitPackageCheck.h"
#include "install/PreInstallCheck.h"
#include "install/RunCopy.h"
#include "install/SubPrograms.h"
#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Os.h"
#include "platform/Processes.h"
#include "platform/Proxy.h"
#include "platform/SystemInfo.h"
#include "platform/Trust.h"
#include "queries/DeliveryHosts.h"
#include "queries/DownloadInfo.h"
#include "queries/WindowMessages.h"
#include "report/Events.h"
#include "text/Text.h"

namespace install {

namespace fs = std::filesystem;

namespace {

// The error_code overload keeps a file that cannot be deleted from throwing into the flow; a
// missing file is no error either.
void Remove(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// Two decimals, cut rather than rounded.
double Cut2(double v) { return std::trunc(v * 100.0) / 100.0; }

// The install thread's flow as a table of states, each with the step that
// does its one job. A step either lets the flow go on or ends it with the
// thread's result.
class InstallFlow {
public:
    InstallFlow(InstallSession& session, InstallHost& host)
        : session_(session), host_(host), config_(session.Config()), reporter_(host.UsageEvents()),
          clock_(*platform::Os().clock), subPrograms_(session, host.DownloadProgress(), host.UsageEvents()) {}

    int Run();

private:
    using Result = std::optional<int>;  // nothing: the next step follows
    using Step = Result (InstallFlow::*)();
    enum class State {
        Preparing,
        Querying,
        ChoosingAddress,
        CheckingSpace,
        PreparingFolder,
        ProbingSixtyFourBit,
        PreparingPackage,
        Downloading,
        ToolKit,
        Measuring,
        Verifying,
        Installing,
        Finished,
        Ended
    };
    struct StateRow {
        State state;
        const char* name;  // in the log's "Install flow: a -> b"
        Step step;         // null: no work of its own
        bool toolKitOnly;  // entered only for a tool kit
    };
    static const StateRow kStates[];
    void Enter(const StateRow& next);
    bool Applies(const StateRow& row) const { return !row.toolKitOnly || session_.toolkit.load(); }

    Result Query();
    Result ChooseAddress();
    Result CheckSpace();
    Result PrepareFolder();
    Result ProbeSixtyFourBit();
    Result PreparePackage();
    Result Download();
    Result DownloadToolKit();
    Result Measure();
    Result Verify();
    bool DownloadOnlyDigestMatches();
    Result Install();
    Result Start();

    void CheckSixtyFourBitLink();
    int DownloadAttempts(bool& firstAttempt);
    void ReportDownloadResult(int rc);
    void ReportCheckFailure(Outcome outcome);
    void ForgetRefusedPackage();
    Result InstallerFailed(int status, const std::string& logFile, bool subProgram);
    // Records the outcome and posts its message; the thread's result of a failure.
    int End(Outcome outcome, int64_t carried = 0);
    void Fail(const std::string& cause);
    void OpenProductPage();
    void Report(const std::string& code, const char* logPrefix);
    std::string FirstOrRetry(bool first) const {
        return session_.retry.load() ? "Retry" : first ? "First" : "AutoRetry";
    }
    int64_t Seconds(int64_t since) const { return (clock_.NowMs() - since) / 1000; }
    void ForceExit();

    InstallSession& session_;
    InstallHost& host_;
    CConfigure& config_;
    CConfigure::Snapshot answer_;  // the answer this run follows, read once it is known
    report::UsageSink& reporter_;
    platform::Clock& clock_;
    SubPrograms subPrograms_;
    const StateRow* current_ = &kStates[0];
    std::string key_;
    std::string address_;
    std::string downloadFolder_;
    std::string package_;
    std::string runCopy_;
    std::string queryCause_;  // why the update query had no answer, when it had none
    // False makes the run download-only: Measure then delivers the file and ends the flow before
    // Verify.
    bool exePackage_ = false;
    int downloadResult_ = 0;
    int64_t bytes_ = 0;
    int64_t startMs_ = 0, downloadStartMs_ = 0, downloadEndMs_ = 0;
};

// In the order the flow takes them.
const InstallFlow::StateRow InstallFlow::kStates[] = {
    {State::Preparing, "preparing", nullptr, false},
    {State::Querying, "querying", &InstallFlow::Query, false},
    {State::ChoosingAddress, "choosing the address", &InstallFlow::ChooseAddress, false},
    {State::CheckingSpace, "checking space", &InstallFlow::CheckSpace, false},
    {State::PreparingFolder, "preparing the folder", &InstallFlow::PrepareFolder, false},
    {State::ProbingSixtyFourBit, "probing the 64-bit address", &InstallFlow::ProbeSixtyFourBit, false},
    {State::PreparingPackage, "preparing the package", &InstallFlow::PreparePackage, false},
    {State::Downloading, "downloading", &InstallFlow::Download, false},
    {State::ToolKit, "downloading the tool kit", &InstallFlow::DownloadToolKit, true},
    {State::Measuring, "measuring", &InstallFlow::Measure, false},
    {State::Verifying, "verifying", &InstallFlow::Verify, false},
    {State::Installing, "installing", &InstallFlow::Install, false},
    {State::Finished, "finished", &InstallFlow::Start, false},
    {State::Ended, "ended", nullptr, false},
};

void InstallFlow::Enter(const StateRow& next) {
    LOG(INFO) << " Install flow: " << current_->name << " -> " << next.name;
    current_ = &next;
}

int InstallFlow::Run() {
    startMs_ = clock_.NowMs();
    session_.SetFailureCause(std::string());
    session_.outcome.store(Outcome::Stopped);
    session_.subProgramCounter.store(0);
    host_.SetInstallStarted(true);
    for (const StateRow& row : kStates) {
        if (row.step == nullptr || !Applies(row)) continue;
        if (session_.closing.load()) {
            LOG(INFO) << " Install flow: the window closed, no further step";
            return -1;
        }
        Enter(row);
        if (const Result result = (this->*row.step)()) return *result;
    }
    Enter(kStates[std::size(kStates) - 1]);
    return 0;
}

InstallFlow::Result InstallFlow::Query() {
    answer_ = config_.Current();
    if (answer_->state != CConfigure::kDownloadInfoPresent) {
        host_.SetQueryTimer(true);
        queries::getDownloadInfoXml(config_, true, reporter_, &queryCause_);
        host_.SetQueryTimer(false);
        answer_ = queries::ParseDownloadInfo(config_);
        if (answer_->state != CConfigure::kDownloadInfoPresent) {
            host_.LoadFallbackConfig();
            answer_ = config_.Current();
        }
    }
    if (answer_->state == CConfigure::kDownloadInfoPresent) config_.printContent();
    return {};
}

InstallFlow::Result InstallFlow::ChooseAddress() {
    address_ = FuntionImpl::checkRemotePath(config_, answer_->directUrls);
    key_ = FuntionImpl::GetHostKind(address_) == FuntionImpl::HOST_ALI_CDN ? "Extra_download_url" : "Download_url";
    report::events::DownloadConfigReady(reporter_, key_);
    return {};
}

InstallFlow::Result InstallFlow::CheckSpace() {
    if (HasRoomForPackage(session_, reporter_)) return {};
    const InstallSession::SpaceShortage shortage = session_.LastShortage();
    Fail(ShortageCause(shortage.free, shortage.needed));
    return End(Outcome::NoRoom);
}

InstallFlow::Result InstallFlow::PrepareFolder() {
    if (session_.Files().GetDownloadFolder(downloadFolder_)) return {};
    // Nothing on the window would change otherwise: tell it the download failed.
    LOG(INFO) << " Download folder cannot be created: " << downloadFolder_;
    session_.SetFailureCause("The download folder cannot be created: " + downloadFolder_);
    return End(Outcome::DownloadFolderFailed);
}

InstallFlow::Result InstallFlow::ProbeSixtyFourBit() {
    CheckSixtyFourBitLink();
    session_.SetPackageAddress(address_);
    if (address_.size() >= 5) return {};
    config_.SetState(CConfigure::kNoDownloadInfo);
    report::events::FlowError(reporter_, RowOf(Outcome::NoAddress).flowError);
    Fail("No usable package address" + (queryCause_.empty() ? std::string() : "; " + queryCause_));
    return End(Outcome::NoAddress);
}

// A 64-bit package address that answers 404 falls back to the layout's
// addresses, unless both of those are on delivery hosts too.
void InstallFlow::CheckSixtyFourBitLink() {
    if (!platform::Os().system->IsWow64() || address_.find("_64.exe") == std::string::npos) return;
    CLibcurlTool tool;
    if (!tool.hasHandle()) {
        LOG(INFO) << " Curl object create failed!";
        return;
    }
    // The code starts at 0, so a request that fails without setting it does not look like a 404
    // and the 64-bit address is kept.
    std::string header;
    long httpCode = 0;
    const int rc = tool.GetHeader(address_, header, httpCode);
    LOG(INFO) << " Curl check 64Bit link, http code is " << httpCode << ", curl code is " << rc;
    if (httpCode != 404) return;
    const std::string download = host_.LayoutText("Download_url").value_or(std::string());
    if (!FuntionImpl::IsDeliveryHostUrl(download)) {
        address_ = download;
    } else {
        const std::string extra = host_.LayoutText("Extra_download_url").value_or(std::string());
        if (FuntionImpl::IsDeliveryHostUrl(extra)) return;  // both on delivery hosts: the 64-bit address stays
        address_ = extra;
    }
    LOG(INFO) << " UrlUsed change to: " << address_;
    report::events::SixtyFourBitLinkReplaced(reporter_);
}

InstallFlow::Result InstallFlow::PreparePackage() {
    downloadStartMs_ = clock_.NowMs();
    char took[64];
    std::snprintf(took, sizeof took, "%.2f", Cut2(static_cast<double>(downloadStartMs_ - startMs_)));
    LOG(INFO) << " Speed-Test Totally Take " << took << " ms";
    platform::GetIEProxyConfig();

    exePackage_ = !IsDownloadOnlyAddress(answer_->extraDownloadUrl);
    // A download-only package too is fetched in the private folder, beside its
    // task and record files; only the checked file is handed to the user.
    package_ = downloadFolder_ + session_.Files().GetPackageFileName(true);
    CheckPackageRecord(package_, answer_->softwareVersion, answer_->md5, answer_->md5Extra);
    if (answer_->loadSource == CConfigure::kLoadedFromFile) {
        LOG(INFO) << " Configure Load From File, clearAppData Before Download! ";
        session_.Files().DeletePackageFiles();
    }
    return {};
}

InstallFlow::Result InstallFlow::Download() {
    report::events::Downloading(reporter_, session_.retry.load());
    bool firstAttempt = false;
    downloadResult_ = DownloadAttempts(firstAttempt);
    bytes_ = session_.packageSize.load();
    report::events::DownFinish(reporter_, FirstOrRetry(firstAttempt), Seconds(downloadStartMs_));
    return {};
}

int InstallFlow::DownloadAttempts(bool& firstAttempt) {
    CDownLoadImpl downloader(reporter_, host_.DownloadProgress());
    int rc = 0;
    for (int n = 1; n <= 4; ++n) {
        report::events::SliceDownloadStart(reporter_);
        std::string cdnInfo;
        rc = downloader.SuperDownloadFile(address_, package_, cdnInfo, true, true, answer_->fileContentLength);
        if (!cdnInfo.empty()) report::events::CdnInfo(reporter_, cdnInfo);
        ReportDownloadResult(rc);
        if (rc == EC_Success) {
            firstAttempt = n == 1;
            if (n > 1) LOG(INFO) << "Success，The Retry Frequency is: " << (n - 1);
            return rc;
        }
        LOG(INFO) << " The Retry Frequency is: " << (n == 4 ? 3 : n - 1);
    }
    firstAttempt = false;
    return rc;
}

void InstallFlow::ReportDownloadResult(int rc) {
    if (rc == EC_Success) return;
    const OutcomeRow& row = DownloadOutcome(rc);
    report::events::FlowError(reporter_, row.flowError);
    if (row.report != nullptr) Report(ReportLabel(row, rc), " Send error report1, response is ");
    report::events::DownErrorCode(reporter_, rc);
}

InstallFlow::Result InstallFlow::DownloadToolKit() {
    subPrograms_.DownloadSubPrograms(bytes_);
    return {};
}

InstallFlow::Result InstallFlow::Measure() {
    const int64_t elapsed = std::max<int64_t>(clock_.NowMs() - downloadStartMs_, 1);
    char speed[64];
    std::snprintf(speed, sizeof speed, "%.2fMB/s",
                  static_cast<double>(static_cast<float>(bytes_) / static_cast<float>(elapsed) * 1000.0f / 1048576.0f));
    downloadEndMs_ = clock_.NowMs();
    const int whole = static_cast<int>((downloadEndMs_ - downloadStartMs_) / 1000.0);
    const std::string bucket = DurationBucket(whole);
    LOG(INFO) << " Download Totally Takes about " << bucket << " And Send To Server";
    report::events::DownloadEnd(reporter_, speed, FuntionImpl::IsDeliveryHostUrl(address_), bucket, whole);

    if (downloadResult_ != EC_Success) {
        std::string cause = DownloadFailureCause(downloadResult_, address_);
        if (!queryCause_.empty()) cause += "; " + queryCause_;
        Fail(cause);
        return End(DownloadOutcome(downloadResult_).outcome, downloadResult_);
    }
    report::events::DownloadSuccess(reporter_, key_);
    if (exePackage_) return {};
    if (!DownloadOnlyDigestMatches()) {
        Fail("The downloaded file's MD5 digest differs from the update answer's");
        ReportCheckFailure(Outcome::DownloadOnlyDigestWrong);
        std::error_code ec;
        std::filesystem::remove(package_, ec);  // never left where the user would open it
        std::filesystem::remove(package_ + ".xml", ec);
        return End(Outcome::DownloadOnlyDigestWrong);
    }
    const std::string delivered = session_.Files().DeliverDownloadOnlyPackage(package_);
    if (delivered.empty()) return End(Outcome::DownloadFolderFailed);
    LOG(INFO) << " Download-only package saved as " << delivered;
    End(Outcome::DownloadOnlyDone);
    LOG(INFO) << "APP DownloaderSucceed";
    return 1;
}

// Nothing signs a file that is only downloaded, so the answer's digest is
// what stands between the server and the file the user is shown. The
// embedded configuration names no digest, as in Verify.
bool InstallFlow::DownloadOnlyDigestMatches() {
    if (answer_->loadSource == CConfigure::kLoadedFromFile) return true;
    return FuntionImpl::checkMD5(package_, answer_->md5, answer_->md5Extra, std::string()) == 1;
}

InstallFlow::Result InstallFlow::Verify() {
    const int64_t t = clock_.NowMs();
    session_.installing.store(0);
    host_.PostWindowMessage(MSG_VERIFY_STARTED, 0);
    report::events::Md5CheckStart(reporter_);
    const bool digestOk =
        answer_->loadSource == CConfigure::kLoadedFromFile ||
        FuntionImpl::checkMD5(package_, answer_->md5, answer_->md5Extra, answer_->softwareVersion) == 1;
    LOG(INFO) << " after md5 ";
    runCopy_ = MakeRunCopy(package_);
    platform::TrustVerdict verdict;
    verdict.result = platform::kTrustFileNotFound;
    if (!runCopy_.empty())
        verdict = platform::Os().trust->VerifyEmbeddedSignature(runCopy_,
                                                                config::Settings::Get(config::Settings::kSignerCaFile));
    bool signatureOk = verdict.ok();
    // A signed package of another product, or an older release, is refused as a bad one.
    std::string kitFault = signatureOk ? KitPackageFault(runCopy_, *answer_) : std::string();
    if (!kitFault.empty()) {
        LOG(INFO) << " Package refused: " << kitFault;
        signatureOk = false;
    }
    report::events::Md5CheckFinish(reporter_, Seconds(t));
    if (session_.toolkit.load()) subPrograms_.CheckSubPrograms();
    report::events::Md5CheckEnd(reporter_, Seconds(t));
    if (!digestOk || !signatureOk)
        ReportCheckFailure(!signatureOk ? (digestOk ? Outcome::SignatureWrong : Outcome::DigestAndSignatureWrong)
                                        : Outcome::DigestWrong);
    if (signatureOk) return {};
    std::string cause = kitFault.empty() ? SignatureFailureCause(verdict) : "signed, but " + kitFault;
    cause += digestOk ? "; its MD5 digest matched" : "; its MD5 digest differs from the update answer's too";
    Fail(cause);
    ForgetRefusedPackage();
    return End(digestOk ? Outcome::SignatureWrong : Outcome::DigestAndSignatureWrong);
}

// A refused package is not resumed, kept or run later: it goes with its run
// copy, task file and record.
void InstallFlow::ForgetRefusedPackage() {
    RemoveRunCopy(runCopy_);
    runCopy_.clear();
    for (const std::string& path : {package_, package_ + ".xml", package_ + ".db"}) Remove(path);
    LOG(INFO) << " Refused package removed: " << package_;
}

int InstallFlow::End(Outcome outcome, int64_t carried) {
    const OutcomeRow& row = RowOf(outcome);
    session_.outcome.store(outcome);
    if (row.message != kNoMessage) host_.PostWindowMessage(row.message, MessageParam(row, carried));
    return -1;
}

void InstallFlow::Fail(const std::string& cause) {
    LOG(INFO) << " Failure cause: " << cause;
    session_.SetFailureCause(cause);
}

InstallFlow::Result InstallFlow::InstallerFailed(int status, const std::string& logFile, bool subProgram) {
    const Outcome outcome = subProgram ? Outcome::SubProgramFailed : Outcome::InstallerFailed;
    const OutcomeRow& row = RowOf(outcome);
    Fail(InstallerFailureText(status, logFile));
    if (subProgram) report::events::ToolkitFlowError(reporter_, row.flowError);
    else report::events::FlowError(reporter_, row.flowError);
    Report(ReportLabel(row, status), " Send error report, response is ");
    session_.installFinished.store(1);
    return End(outcome, status);
}

void InstallFlow::ReportCheckFailure(Outcome outcome) {
    const OutcomeRow& row = RowOf(outcome);
    report::events::FlowError(reporter_, row.flowError);
    Report(ReportLabel(row, answer_->loadSource), " Send error report, response is ");
}

InstallFlow::Result InstallFlow::Install() {
    session_.installing.store(1);
    if (FuntionImpl::IsReplacePackage()) host_.ShowReplacePackageBox(runCopy_);
    const int64_t t = clock_.NowMs();
    const InstallCommandLine command = BuildInstallCommandLine(session_);
    LOG(INFO) << " [Download File Path]: " << package_;
    LOG(INFO) << " [Start Install CmdLine]: " << InstallerLogLine(command.args);
    report::events::ProgramInstall(reporter_, session_.retry.load());
    const auto wait = RunInstallerAndWait(runCopy_, command.args, [&] {
        session_.installing.store(1);
        session_.installFinished.store(0);
        host_.PostWindowMessage(MSG_INSTALLER_STARTED, 0);
    });
    if (!wait.finished) {
        report::events::InstallTimedOut(reporter_);
        LOG(INFO) << " Cmd nWaitSeconds timed out: " << wait.secondsWaited;
        Fail("The installer did not end in time (" + std::to_string(wait.secondsWaited) +
             " steps waited); it goes on running");
        return End(Outcome::InstallerTimedOut);
    }
    RemoveRunCopy(runCopy_);
    report::events::ProgramFinish(reporter_, Seconds(t));
    LOG(INFO) << " Installer exit status: " << wait.exitCode.value_or(-1);
    if (wait.exitCode.value_or(0) != 0) return InstallerFailed(*wait.exitCode, command.logFile, false);
    if (session_.toolkit.load()) {
        if (const auto failed = subPrograms_.InstallSubPrograms(command.languageCode, command.tracking))
            return InstallerFailed(failed->status, failed->logFile, true);
    }
    session_.installFinished.store(1);
    LOG(INFO) << " Cmd Finished, nWaitSeconds: " << wait.secondsWaited;
    report::events::InstallEnd(reporter_, session_.retry.load(), Seconds(t));
    const std::string& version = answer_->softwareVersion;
    if (!version.empty()) report::events::ProductVersion(reporter_, version);
    return {};
}

InstallFlow::Result InstallFlow::Start() {
    OpenProductPage();
    FuntionImpl::SetProductLanguage(config_, session_.Language());
    End(Outcome::Finished);
    char minutes[64];
    std::snprintf(minutes, sizeof minutes, "%.1f", Cut2((clock_.NowMs() - downloadEndMs_) / 60000.0));
    LOG(INFO) << " Install Totally Take " << minutes << " minutes And Send To Server";
    if (FuntionImpl::IsAutoRun()) ForceExit();
    if (answer_->needStartFlag == 1) host_.PostWindowMessage(MSG_AUTO_START, 0);
    return {};
}

void InstallFlow::OpenProductPage() {
    // An override of -1 means none, and the session's language picks the page. No page opens when
    // that language has no control or the layout has no text for it.
    const int override = session_.productPageLanguageOverride.load();
    const int index = override != -1 ? override : session_.Language();
    const std::string control = FuntionImpl::LanguageProductPageControl(index);
    if (control.empty()) return;
    auto page = host_.LayoutText(control);
    if (!page || page->empty()) return;
    LOG(INFO) << " Open Url: " << *page;
    host_.OpenUrl(*page);
}

// Posts within the calling step, which waits for it. The result is only logged and does not change
// the flow; for a user who opted out it is kErrorReportOptedOut with an empty response.
void InstallFlow::Report(const std::string& code, const char* logPrefix) {
    std::string response;
    const int result = SendErrorReport(ErrorReportBody(config_, code, session_.PackageAddress()), response);
    LOG(INFO) << logPrefix << response << ", return " << result;
}

// Ends an automatic run by deleting the package and its companion files, starting the executable
// afresh and closing this window. The numbered log lines show how far it got.
void InstallFlow::ForceExit() {
    const std::string x = package_ + ".xml", r = package_ + ".db";
    clock_.SleepMs(Tuning().autoRunExitPauseMs);
    LOG(INFO) << " Force Exit 1";
    Remove(package_);
    LOG(INFO) << " Force Exit 2";
    Remove(x);
    LOG(INFO) << " Force Exit 3";
    Remove(r);
    LOG(INFO) << " Force Exit 4";
    // Released before the new process starts, which could otherwise find the mutex still held by
    // this one.
    host_.ReleaseInstanceMutex();
    LOG(INFO) << " Force Exit 5";
    const std::string self = platform::Os().folders->ExecutablePath();
    LOG(INFO) << " Force Exit 6";
    int error = 0;
    // A failed start is only logged; the window closes in either case.
    const bool started = platform::Os().processes->StartDetached({self}, std::string(), false, &error);
    LOG(INFO) << " Force Exit 7 error code = " << (started ? 0 : -1) << ", " << error;
    host_.CloseMainWindow(0);
    LOG(INFO) << " Force Exit 8";
}

}  // namespace

std::string DurationBucket(int w) {
    if (w <= 0) return "0s";
    char text[64];
    if (w % 10 != 0) std::snprintf(text, sizeof text, "[%d~%ds]", (w / 10) * 10 + 1, (w / 10 + 1) * 10);
    else std::snprintf(text, sizeof text, "[%d~%ds]", w - 9, w);
    return text;
}

// Compares the record beside the package, one line of the form version###digest, with the current
// answer, and deletes the package and its .xml file when they belong to another version or digest.
// Without a record the package is left alone.
void CheckPackageRecord(const std::string& package, const std::string& version, const std::string& md5,
                        const std::string& md5Extra) {
    const std::string record = package + ".db";
    std::ifstream in(record);
    if (!in) return;
    std::string line;
    std::getline(in, line);
    // Closed before the record is removed below, since some systems refuse to delete an open file.
    in.close();
    if (line.size() > 259) line.resize(259);
    std::string recordedVersion, recordedDigest;
    // A line without the separator leaves both values empty, so it is stale against any version
    // that is not empty.
    if (auto pos = line.find("###"); pos != std::string::npos) {
        recordedVersion = line.substr(0, pos);
        recordedDigest = line.substr(pos + 3);
    }
    bool stale = recordedVersion != version;
    if (!stale) {
        // Only the recorded digest is lowered, so md5 and md5Extra must arrive in lower case to
        // match. Either one is enough.
        recordedDigest = text::Lower(recordedDigest);
        stale = recordedDigest != md5 && recordedDigest != md5Extra;
    }
    if (stale) {
        Remove(package);
        Remove(package + ".xml");
    }
    // Removed whether or not it matched, so a record serves for one check.
    Remove(record);
}

int InstallThreadFunc(InstallSession& session, InstallHost& host) {
    // The start this flow belongs to: a retry after its failure is a later one.
    const int start = session.Files().LastStart();
    int result = -1;
    try {
        result = InstallFlow(session, host).Run();
    } catch (const std::exception& e) {
        LOG(INFO) << " Install flow stopped by an error: " << e.what();
        session.SetFailureCause(std::string("The installation stopped by an error: ") + e.what());
        const OutcomeRow& row = RowOf(Outcome::FlowStopped);
        session.outcome.store(row.outcome);
        host.PostWindowMessage(row.message, row.wparam);
    }
    // A failed or cancelled run leaves no empty folders in the install path.
    if (result == -1) RemoveEmptyFoldersMadeForInstall(session, start);
    return result;
}

}  // namespace install

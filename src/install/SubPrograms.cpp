#include "install/SubPrograms.h"

#include <unistd.h>

#include "config/CConfigure.h"
#include "config/Settings.h"
#include "download/DownLoadImpl.h"
#include "download/EnumErrorCode.h"
#include "download/checkMD5.h"
#include "install/InstallSession.h"
#include "install/InstallTuning.h"
#include "install/Outcome.h"
#include "install/InstallerRun.h"
#include "install/RunCopy.h"
#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Os.h"
#include "platform/Trust.h"
#include "report/Events.h"

namespace install {

namespace {
// Both the index and the attempt count from zero, so the first try for the first of three programs
// reads "0/3, 0/3".
std::string Progress(size_t i, size_t count, int attempt) {
    return std::to_string(i) + "/" + std::to_string(count) + ", " + std::to_string(attempt) + "/3";
}

// A sub-program that failed its check is not kept for a later run: the
// file, its task and record files and the copy that was checked go.
void ForgetRefused(const std::string& file, std::string& runCopy) {
    for (const std::string& path : {file, file + ".xml", file + ".db"}) ::unlink(path.c_str());
    RemoveRunCopy(runCopy);
    runCopy.clear();
}
}  // namespace

void SubPrograms::DownloadSubPrograms(int64_t& bytes) {
    auto& lists = session_.SubPrograms();
    auto& reporter = events_;
    auto& clock = *platform::Os().clock;
    const InstallTuning tuning = Tuning();
    for (int n = 0; n < tuning.subProgramPolls; ++n) {
        auto snap = lists.Snapshot();
        if (!snap.folders.empty() && !snap.folders[0].empty()) break;
        clock.SleepMs(tuning.subProgramPollMs);
    }

    CDownLoadImpl downloader(reporter, progress_);
    for (size_t i = 0; i < lists.Snapshot().folders.size(); ++i) {
        session_.subProgramCounter.fetch_add(1);
        for (int n = 0; n < tuning.subProgramPolls; ++n) {
            auto snap = lists.Snapshot();
            if (i < snap.urls.size() && !snap.urls[i].empty()) break;
            clock.SleepMs(tuning.subProgramPollMs);
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto snap = lists.Snapshot();
            const size_t count = snap.folders.size();
            LOG(INFO) << " SubProgram Info: " << Progress(i, count, attempt);
            if (i >= snap.urls.size() || i >= snap.files.size()) {
                LOG(INFO) << " SubProgram no url: " << Progress(i, count, attempt);
                continue;
            }
            if (snap.urls[i].empty() || snap.files[i].empty()) {
                LOG(INFO) << " SubProgram url no length: " << Progress(i, count, attempt);
                continue;
            }
            const bool hasRecord = i < snap.records.size();
            const std::string number = hasRecord ? std::to_string(snap.records[i].parentPid) : std::string();
            if (hasRecord) {
                report::events::ToolkitDownloading(reporter, i, number);
                bytes += CConfigure::ToInt64(snap.records[i].fileSize);
            }
            std::string cdnInfo;
            const int rc = downloader.SuperDownloadFile(snap.urls[i], snap.files[i], cdnInfo, false, true);
            if (!cdnInfo.empty()) report::events::CdnInfo(reporter, cdnInfo);
            if (rc != EC_Success) report::events::ToolkitDownErrorCode(reporter, rc);
            if (rc == EC_Success) {
                if (hasRecord) {
                    lists.SetDownloaded(i, 1);
                    report::events::ToolkitDownFinish(reporter, i, number);
                }
                break;
            }
            report::events::ToolkitFlowError(reporter, SubProgramDownloadError(rc));
            LOG(INFO) << " SubProgram Download Fail: " << rc << ", " << Progress(i, count, attempt);
        }
    }
}

void SubPrograms::CheckSubPrograms() {
    auto& reporter = events_;
    const auto snap = session_.SubPrograms().Snapshot();
    signatureOk_.assign(snap.files.size(), false);
    runCopies_.assign(snap.files.size(), std::string());
    const std::string caFile = config::Settings::Get(config::Settings::kSignerCaFile);
    for (size_t i = 0; i < snap.files.size(); ++i) {
        if (i >= snap.records.size() || !snap.records[i].downloaded) continue;
        const std::string number = std::to_string(snap.records[i].parentPid);
        report::events::ToolkitMd5CheckStart(reporter, i, number);
        // The kit service names the digest; a file that differs from it is not the one it announced.
        if (FuntionImpl::checkMD5(snap.files[i], snap.records[i].fileMd5, std::string(), std::string()) == 1) {
            runCopies_[i] = MakeRunCopy(snap.files[i]);
            signatureOk_[i] =
                !runCopies_[i].empty() && platform::Os().trust->VerifyEmbeddedSignature(runCopies_[i], caFile).ok();
        } else {
            LOG(INFO) << " SubProgram digest mismatch, not installed: " << snap.files[i];
        }
        if (!signatureOk_[i]) ForgetRefused(snap.files[i], runCopies_[i]);
        report::events::ToolkitMd5CheckFinish(reporter, i, number);
    }
}

std::optional<SubPrograms::Failure> SubPrograms::InstallSubPrograms(const std::string& languageCode,
                                                                    const std::string& tracking) {
    auto& reporter = events_;
    const auto snap = session_.SubPrograms().Snapshot();
    for (size_t i = 0; i < snap.files.size(); ++i) {
        if (i >= snap.records.size() || !snap.records[i].downloaded) continue;
        if (i >= signatureOk_.size() || !signatureOk_[i]) continue;  // never run an unverified installer
        const std::string number = std::to_string(snap.records[i].parentPid);
        report::events::ToolkitProgramInstall(reporter, i, number);
        const std::string installPath = session_.InstallFolder();
        const std::string target = installPath + "/" + (i < snap.folders.size() ? snap.folders[i] : std::string());
        const std::string log = snap.files[i] + ".install.log";
        const auto args = InstallerArguments(target, languageCode, log, tracking);
        LOG(INFO) << " [Download File Path]: " << snap.files[i];
        LOG(INFO) << " [Start Install CmdLine]: " << InstallerLogLine(args);
        // The same limit as the main installer: one that never ends must not hold the flow.
        const auto result = RunInstallerAndWait(runCopies_[i], args, nullptr);
        if (result.finished) RemoveRunCopy(runCopies_[i]);
        LOG(INFO) << " Install finish: " << (result.finished ? "finished" : "timed out") << ", "
                  << result.secondsWaited;
        report::events::ToolkitProgramFinish(reporter, i, number);
        if (result.finished && result.exitCode.value_or(0) != 0) return Failure{*result.exitCode, log};
    }
    return std::nullopt;
}

}  // namespace install

#include "install/InstallFlow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "config/CConfigure.h"
#include "config/Languages.h"
#include "config/Log.h"
#include "config/Settings.h"
#include "config/TestSettings.h"
#include "config/UsageReporter.h"
#include "config/WorkFiles.h"
#include "download/CLibcurlTool.h"
#include "download/DownLoadImpl.h"
#include "download/checkMD5.h"
#include "install/ErrorReport.h"
#include "install/InstallHost.h"
#include "install/InstallTuning.h"
#include "install/InstallerRun.h"
#include "install/PreInstallCheck.h"
#include "install/RunCopy.h"
#include "install/SubPrograms.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Os.h"
#include "platform/Processes.h"
#include "platform/SystemInfo.h"
#include "platform/Trust.h"
#include "queries/DeliveryHosts.h"
#include "queries/DownloadInfo.h"
#include "queries/WindowMessages.h"

namespace install {

namespace fs = std::filesystem;

namespace {

bool EndsWithExe(const std::string& s) { return s.size() >= 4 && s.compare(s.size() - 4, 4, ".exe") == 0; }

void Remove(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Two decimals, cut rather than rounded.
double Cut2(double v) { return std::trunc(v * 100.0) / 100.0; }

const char* kProductPageControls[] = {
    "product_url_english",  "product_url_japanese",  "product_url_chinesesimp", "product_url_spanish",
    "product_url_german",   "product_url_french",    "product_url_russian",     "product_url_portuguese",
    "product_url_arabic",   "product_url_italiano",  "product_url_chinesetrad", "product_url_korean",
    "product_url_nederlands", "product_url_indonesian", "product_url_turkish",  "product_url_hindi",
    "product_url_thai",     "product_url_malay",     "product_url_swedish",     "product_url_czech",
};

class InstallFlow {
public:
    explicit InstallFlow(InstallHost& host)
        : host_(host), config_(host.Config()), reporter_(config::UsageReporter()), clock_(*platform::Os().clock) {}

    int Run();

private:
    enum class State { Preparing, CheckingSpace, PreparingFolder, ChoosingAddress, Downloading, Measuring, Verifying,
                       Installing, Finished, Ended };
    static const char* Name(State s);
    void Enter(State next);

    void LoadDownloadInfo();
    int CheckSpace();  // 0 go on, -1 aborted
    void CheckSixtyFourBitLink(std::string& address);
    int DownloadAttempts(const std::string& address, bool& firstAttempt);
    void Report(const std::string& code, const char* logPrefix);
    std::string FirstOrRetry(bool first) const { return host_.retry.load() ? "Retry" : first ? "First" : "AutoRetry"; }
    std::string RetryLabel() const { return host_.retry.load() ? "Retry" : "First"; }
    int64_t Seconds(int64_t since) const { return (clock_.NowMs() - since) / 1000; }
    void ForceExit();

    InstallHost& host_;
    CConfigure& config_;
    config::IUsageReporter& reporter_;
    platform::Clock& clock_;
    State state_ = State::Preparing;
    std::string key_;
    std::string package_;
};

const char* InstallFlow::Name(State s) {
    switch (s) {
        case State::Preparing: return "preparing";
        case State::CheckingSpace: return "checking space";
        case State::PreparingFolder: return "preparing the folder";
        case State::ChoosingAddress: return "choosing the address";
        case State::Downloading: return "downloading";
        case State::Measuring: return "measuring";
        case State::Verifying: return "verifying";
        case State::Installing: return "installing";
        case State::Finished: return "finished";
        case State::Ended: return "ended";
    }
    return "?";
}

void InstallFlow::Enter(State next) {
    LOG(INFO) << " Install flow: " << Name(state_) << " -> " << Name(next);
    state_ = next;
}

void InstallFlow::LoadDownloadInfo() {
    if (config_.GetState() != CConfigure::kDownloadInfoPresent) {
        host_.SetQueryTimer(true);
        queries::getDownloadInfoXml(config_, true);
        host_.SetQueryTimer(false);
        queries::ParseDownloadInfo(config_);
        if (config_.GetState() != CConfigure::kDownloadInfoPresent) host_.LoadFallbackConfig();
    }
    if (config_.GetState() == CConfigure::kDownloadInfoPresent) config_.printContent();
}

int InstallFlow::CheckSpace() {
    if (config_.GetState() != CConfigure::kDownloadInfoPresent || config_.GetLoadSource() != CConfigure::kLoadedFromXml)
        return 0;
    Enter(State::CheckingSpace);
    uint64_t free = 0;
    int r = EnoughFreeSpace(host_, true, config_.GetFileContentLength(), free);
    if (r == -2) {
        MoveInstallPathToRoomiestDrive(host_);
        r = EnoughFreeSpace(host_, true, config_.GetFileContentLength(), free);
        if (r == -2) {
            reporter_.AddUserLog("Other", "FlowError", "DL008");
            reporter_.AddUserLog("Other", "NoEnoughSpace", "install_" + std::to_string(free));
        }
    }
    if (r == -1 || r == -2) {
        host_.PostWindowMessage(MSG_INSTALL_ABORTED, 0);
        return -1;
    }
    return 0;
}

void InstallFlow::CheckSixtyFourBitLink(std::string& address) {
    if (!platform::Os().system->IsWow64() || address.find("_64.exe") == std::string::npos) return;
    CLibcurlTool tool;
    if (!tool.hasHandle()) {
        LOG(INFO) << " Curl object create failed!";
        return;
    }
    std::string header;
    long httpCode = 0;
    const int rc = tool.GetHeader(address, header, httpCode);
    LOG(INFO) << " Curl check 64Bit link, http code is " << httpCode << ", curl code is " << rc;
    if (httpCode != 404) return;
    const std::string download = host_.LayoutText("Download_url").value_or(std::string());
    if (!FuntionImpl::IsDeliveryHostUrl(download)) {
        address = download;
    } else {
        const std::string extra = host_.LayoutText("Extra_download_url").value_or(std::string());
        if (FuntionImpl::IsDeliveryHostUrl(extra)) return;  // both on delivery hosts: the 64-bit address stays
        address = extra;
    }
    LOG(INFO) << " UrlUsed change to: " << address;
    reporter_.AddUserLog("Download", "64PC32Link", "");
}

void InstallFlow::Report(const std::string& code, const char* logPrefix) {
    std::string response;
    const int result = SendErrorReport(ErrorReportBody(config_, code, host_.PackageAddress()), response);
    LOG(INFO) << logPrefix << response << ", return " << result;
}

int InstallFlow::DownloadAttempts(const std::string& address, bool& firstAttempt) {
    CDownLoadImpl downloader(host_.DownloadProgress());
    int rc = 0;
    for (int n = 1; n <= 4; ++n) {
        reporter_.AddUserLog_funnelEx("Download", "SliceDownloadStart", std::string(), std::string());
        std::string cdnInfo;
        rc = downloader.SuperDownloadFile(address, package_, cdnInfo, true, true);
        if (!cdnInfo.empty()) reporter_.AddUserLog("Other", "CDNInfor", cdnInfo);
        switch (rc) {
            case 1: break;
            case 9: reporter_.AddUserLog("Other", "FlowError", "DL010"); break;
            case 10: reporter_.AddUserLog("Other", "FlowError", "DL011"); break;
            case 6: reporter_.AddUserLog("Other", "FlowError", "DL012"); break;
            case 13:
                reporter_.AddUserLog("Other", "FlowError", "DL022");
                Report("Url_Too_Many_Redirects", " Send error report1, response is ");
                break;
            default: reporter_.AddUserLog("Other", "FlowError", "DL017"); break;
        }
        if (rc != 1) reporter_.AddUserLog("Other", "DownErrorCode", "error" + std::to_string(rc));
        if (rc == 1) {
            firstAttempt = n == 1;
            if (n > 1) LOG(INFO) << "Success，The Retry Frequency is: " << (n - 1);
            return rc;
        }
        LOG(INFO) << " The Retry Frequency is: " << (n == 4 ? 3 : n - 1);
    }
    firstAttempt = false;
    return rc;
}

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
    host_.ReleaseInstanceMutex();
    LOG(INFO) << " Force Exit 5";
    const std::string self = platform::Os().folders->ExecutablePath();
    LOG(INFO) << " Force Exit 6";
    int error = 0;
    const bool started = platform::Os().processes->StartDetached({self}, std::string(), false, &error);
    LOG(INFO) << " Force Exit 7 error code = " << (started ? 0 : -1) << ", " << error;
    host_.CloseMainWindow(0);
    LOG(INFO) << " Force Exit 8";
}

int InstallFlow::Run() {
    const int64_t t0 = clock_.NowMs();
    host_.subProgramCounter.store(0);
    host_.SetInstallStarted(true);

    LoadDownloadInfo();

    std::string address = FuntionImpl::checkRemotePath(config_, config_.GetDirectUrls(), 1);
    key_ = FuntionImpl::GetHostKind(address) == 12 ? "Extra_download_url" : "Download_url";
    reporter_.AddUserLog_funnelEx("Download", "DownloadConfigReady", "DownloadConfigReadyCDN", key_);

    if (CheckSpace() < 0) return -1;

    Enter(State::PreparingFolder);
    std::string downloadFolder;
    if (!host_.Files().GetDownloadFolder(downloadFolder)) {
        // Nothing on the window would change otherwise: tell it the download failed.
        LOG(INFO) << " Download folder cannot be created: " << downloadFolder;
        host_.PostWindowMessage(MSG_DOWNLOAD_FAILED, 7);
        return -1;
    }

    Enter(State::ChoosingAddress);
    CheckSixtyFourBitLink(address);
    host_.SetPackageAddress(address);
    if (address.size() < 5) {
        config_.SetState(CConfigure::kNoDownloadInfo);
        reporter_.AddUserLog("Other", "FlowError", "DL023");
        host_.PostWindowMessage(MSG_DOWNLOAD_FAILED, 14);
        return -1;
    }

    const int64_t t1 = clock_.NowMs();
    char took[64];
    std::snprintf(took, sizeof took, "%.2f", Cut2(static_cast<double>(t1 - t0)));
    LOG(INFO) << " Speed-Test Totally Take " << took << " ms";
    GetIEProxyConfig();

    const bool exePackage = EndsWithExe(config_.GetExtraDownloadUrl());
    const std::string folder = exePackage ? downloadFolder : host_.WorkFolder() + "/";
    package_ = folder + host_.Files().GetPackageFileName(true);
    const std::string taskFile = package_ + ".xml", recordFile = package_ + ".db";

    CheckPackageRecord(package_, config_.GetSoftwareVersion(), config_.GetMd5(), config_.GetMd5Extra());
    if (config_.GetLoadSource() == CConfigure::kLoadedFromFile) {
        LOG(INFO) << " Configure Load From File, clearAppData Before Download! ";
        host_.Files().DeletePackageFiles();
    }

    Enter(State::Downloading);
    const bool isCdn = FuntionImpl::IsDeliveryHostUrl(address);
    reporter_.AddUserLog("Download", "3.Downloading...", RetryLabel());
    reporter_.AddUserLog_funnel("CoreFuncEvent", "Downloading", 2, "Download", "Downloading", "null");
    bool firstAttempt = false;
    const int rc = DownloadAttempts(address, firstAttempt);

    reporter_.AddUserLog("Download", "4.DownFinsh", FirstOrRetry(firstAttempt));
    reporter_.AddUserLog_funnel("CoreFuncEvent", "Downloading", 3, "Download", "DownFinsh", "null");
    reporter_.AddUserLog("Other", "MDownloadTime", std::to_string(Seconds(t1)));

    SubPrograms subPrograms(host_);
    int64_t bytes = host_.packageSize.load();
    if (host_.toolkit.load()) subPrograms.DownloadSubPrograms(bytes);

    Enter(State::Measuring);
    reporter_.AddUserLog_funnel("CoreFuncEvent", "Downloading", 0, "Download", "CoreFuncEnd", "null");
    const int64_t elapsed = std::max<int64_t>(clock_.NowMs() - t1, 1);
    char speed[64];
    std::snprintf(speed, sizeof speed, "%.2fMB/s",
                  static_cast<double>(static_cast<float>(bytes) / static_cast<float>(elapsed) * 1000.0f / 1048576.0f));
    reporter_.AddUserLog("Other", "DownloadSpeed", speed);
    const int64_t t2 = clock_.NowMs();
    const int whole = static_cast<int>((t2 - t1) / 1000.0);
    const std::string bucket = DurationBucket(whole);
    LOG(INFO) << " Download Totally Takes about " << bucket << " And Send To Server";
    reporter_.AddUserLog("DownloadTime", isCdn ? "CDN" : "Server", bucket);
    reporter_.AddUserLog("Other", "DownloadTime", std::to_string(whole));

    if (rc != 1) {
        host_.PostWindowMessage(MSG_DOWNLOAD_FAILED, rc);
        return -1;
    }
    reporter_.AddUserLog_funnelEx("Download", "DownloadSuccess", "DownloadSuccessCDN", key_);
    if (!exePackage) {
        host_.PostWindowMessage(MSG_DOWNLOAD_ONLY_DONE, 0);
        LOG(INFO) << "APP DownloaderSucceed";
        return 1;
    }

    Enter(State::Verifying);
    const int64_t t3 = clock_.NowMs();
    host_.installing.store(0);
    host_.PostWindowMessage(MSG_VERIFY_STARTED, 0);
    reporter_.AddUserLog("Download", "Md5CheckStart", "");
    reporter_.AddUserLog_funnel("CoreFuncEvent", "Md5Check", 0, "Download", "CoreFuncStart", "null");
    reporter_.AddUserLog_funnel("CoreFuncEvent", "Md5Check", 1, "Download", "Md5CheckStart", "null");
    const bool digestOk = config_.GetLoadSource() == CConfigure::kLoadedFromFile ||
                          FuntionImpl::checkMD5(package_, config_.GetMd5(), config_.GetMd5Extra(),
                                                config_.GetSoftwareVersion()) == 1;
    LOG(INFO) << " after md5 ";
    const std::string runCopy = MakeRunCopy(package_);
    const bool signatureOk =
        !runCopy.empty() &&
        platform::Os().trust->VerifyEmbeddedSignature(runCopy, config::Settings::Get(config::Settings::kSignerCaFile)).ok();
    reporter_.AddUserLog("Download", "Md5CheckFinsh", "");
    reporter_.AddUserLog("Other", "MMD5CheckTime", std::to_string(Seconds(t3)));
    reporter_.AddUserLog_funnel("CoreFuncEvent", "Md5Check", 2, "Download", "Md5CheckFinsh", "null");
    if (host_.toolkit.load()) subPrograms.CheckSubPrograms();
    reporter_.AddUserLog("Other", "MD5CheckTime", std::to_string(Seconds(t3)));
    reporter_.AddUserLog_funnel("CoreFuncEvent", "Md5Check", 0, "Download", "CoreFuncEnd", "null");
    if (!digestOk || !signatureOk) {
        const int source = config_.GetLoadSource();
        std::string code, body;
        if (!digestOk && !signatureOk) {
            code = "DL015";
            body = "MD5_Hash_Check_Fail_Cfg" + std::to_string(source);
        } else if (!digestOk) {
            code = "DL013";
            body = "MD5_Check_Fail_Cfg" + std::to_string(source);
        } else {
            code = "DL014";
            body = "Hash_Check_Fail_Cfg" + std::to_string(source);
        }
        reporter_.AddUserLog("Other", "FlowError", code);
        Report(body, " Send error report, response is ");
    }
    if (!signatureOk) {
        host_.PostWindowMessage(MSG_PACKAGE_CHECK_FAILED, 0);
        return -1;
    }

    Enter(State::Installing);
    host_.installing.store(1);
    if (FuntionImpl::IsReplacePackage())
        host_.ShowReplacePackageBox("程序包下载已完成且通过了校验，请手动替换程序包再继续。程序包路径是：\r\n" +
                                    runCopy);  // the file that runs
    const int64_t t4 = clock_.NowMs();
    const InstallCommandLine command = BuildInstallCommandLine(host_);
    LOG(INFO) << " [Download File Path]: " << package_;
    LOG(INFO) << " [Start Install CmdLine]: " << command.line;
    reporter_.AddUserLog("Download", "5.ProgramInstall", RetryLabel());
    reporter_.AddUserLog_funnel("CoreFuncEvent", "Installing", 0, "Download", "CoreFuncStart", "null");
    reporter_.AddUserLog_funnel("CoreFuncEvent", "Installing", 1, "Download", "ProgramInstall", "null");
    const auto wait = RunInstallerAndWait(runCopy, command.args, [&] {
        host_.installing.store(1);
        host_.installFinished.store(0);
        host_.PostWindowMessage(MSG_INSTALLER_STARTED, 0);
    });
    if (!wait.finished) {
        reporter_.AddUserLog("Other", "FlowError", "DL016");
        reporter_.AddUserLog_funnel("CoreFuncEvent", "Installing", 0, "Download", "CoreFuncEnd", "null");
        LOG(INFO) << " Cmd nWaitSeconds timed out: " << wait.secondsWaited;
        host_.PostWindowMessage(MSG_INSTALL_TIMEOUT, 0);
        return -1;
    }
    RemoveRunCopy(runCopy);
    reporter_.AddUserLog("Other", "MInstallTime", std::to_string(Seconds(t4)));
    reporter_.AddUserLog_funnel("CoreFuncEvent", "Installing", 2, "Download", "ProgramFinsh", "null");
    if (host_.toolkit.load()) subPrograms.InstallSubPrograms(command.languageCode, command.tracking);
    host_.installFinished.store(1);
    LOG(INFO) << " Cmd Finished, nWaitSeconds: " << wait.secondsWaited;
    reporter_.AddUserLog("Download", "6.ProgramFinsh", RetryLabel());
    reporter_.AddUserLog_funnel("CoreFuncEvent", "Installing", 0, "Download", "CoreFuncEnd", "null");
    reporter_.AddUserLog("Other", "InstallTime", std::to_string(Seconds(t4)));
    const std::string version = config_.GetSoftwareVersion();
    if (!version.empty()) reporter_.AddUserLog("Other", "ProductVersion", version);

    Enter(State::Finished);
    const int override = host_.productPageLanguageOverride.load();
    const int index = override != -1 ? override : host_.CurrentLanguage();
    if (index >= 0 && index < FuntionImpl::kLanguageCount) {
        auto page = host_.LayoutText(kProductPageControls[index]);
        if (page && !page->empty()) {
            LOG(INFO) << " Open Url: " << *page;
            host_.OpenUrl(*page);
        }
    }
    FuntionImpl::SetProductLanguage(config_, host_.CurrentLanguage());
    host_.PostWindowMessage(MSG_INSTALL_FINISHED, 0);
    char minutes[64];
    std::snprintf(minutes, sizeof minutes, "%.1f", Cut2((clock_.NowMs() - t2) / 60000.0));
    LOG(INFO) << " Install Totally Take " << minutes << " minutes And Send To Server";
    if (FuntionImpl::IsAutoRun()) ForceExit();
    if (config_.GetNeedStartFlag() == 1) host_.PostWindowMessage(MSG_AUTO_START, 0);
    Enter(State::Ended);
    return 0;
}

}  // namespace

std::string DurationBucket(int w) {
    if (w <= 0) return "0s";
    char text[64];
    if (w % 10 != 0)
        std::snprintf(text, sizeof text, "[%d~%ds]", (w / 10) * 10 + 1, (w / 10 + 1) * 10);
    else
        std::snprintf(text, sizeof text, "[%d~%ds]", w - 9, w);
    return text;
}

void CheckPackageRecord(const std::string& package, const std::string& version, const std::string& md5,
                        const std::string& md5Extra) {
    const std::string record = package + ".db";
    std::ifstream in(record);
    if (!in) return;
    std::string line;
    std::getline(in, line);
    in.close();
    if (line.size() > 259) line.resize(259);
    std::string recordedVersion, recordedDigest;
    if (auto pos = line.find("###"); pos != std::string::npos) {
        recordedVersion = line.substr(0, pos);
        recordedDigest = line.substr(pos + 3);
    }
    bool stale = recordedVersion != version;
    if (!stale) {
        recordedDigest = Lower(recordedDigest);
        stale = recordedDigest != md5 && recordedDigest != md5Extra;
    }
    if (stale) {
        Remove(package);
        Remove(package + ".xml");
    }
    Remove(record);
}

int InstallThreadFunc(InstallHost& host) {
    try {
        return InstallFlow(host).Run();
    } catch (const std::exception& e) {
        LOG(INFO) << " Install flow stopped by an error: " << e.what();
        host.PostWindowMessage(MSG_DOWNLOAD_FAILED, 12);
        return -1;
    }
}

}  // namespace install

#include "install/InstallerRun.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "config/CConfigure.h"
#include "config/Languages.h"
#include "install/InstallHost.h"
#include "install/InstallSession.h"
#include "install/InstallTuning.h"
#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Locked.h"
#include "platform/Os.h"
#include "platform/ProgramFile.h"
#include "platform/ServiceControl.h"
#include "report/Events.h"
#include "text/Text.h"

namespace install {

namespace fs = std::filesystem;

namespace {
// Never destroyed: an installer wait may still read it while the process ends.
platform::Locked<InstallTuning>& CurrentTuning() {
    // A function-local static is initialised once even when several threads arrive together, so
    // the first caller may be on any thread.
    static auto* tuning = new platform::Locked<InstallTuning>();
    return *tuning;
}
}  // namespace

InstallTuning Tuning() { return CurrentTuning().Get(); }

void SetTuning(const InstallTuning& tuning) { CurrentTuning().Set(tuning); }

int StopProductService(InstallSession& session) {
    return platform::StopProductService(session.Config().GetSoftwareId());
}

namespace {
int64_t FileSize(const std::string& path) {
    struct stat st {};
    // A path that cannot be read, the empty one included, counts as 0 bytes, so the callers can
    // add up sizes without checking first.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}
}  // namespace

int64_t InstallerInputBytes(InstallSession& session) {
    std::string package;
    // Without working files or a download folder the package path stays empty and adds 0; the
    // sub-program files are still counted.
    if (session.HasFiles()) {
        std::string folder;
        if (session.Files().GetDownloadFolder(folder)) package = folder + session.Files().GetPackageFileName(true);
    }
    int64_t sum = FileSize(package);
    for (const auto& file : session.SubPrograms().Snapshot().files) sum += FileSize(file);
    return sum;
}

std::string InstallerLogName(const std::string& softwareName) {
    const time_t now = std::chrono::system_clock::to_time_t(platform::Os().clock->WallNow());
    tm t{};
    localtime_r(&now, &t);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%.4d%.2d%.2d%.2d%.2d%.2d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return softwareName + "_Setup_" + stamp + ".log";
}

InstallCommandLine BuildInstallCommandLine(InstallSession& session) {
    auto& config = session.Config();
    InstallCommandLine result;
    const std::string folder = session.InstallFolder();

    const int language = session.Language();
    result.languageCode = FuntionImpl::LanguageInstallerCode(language);
    if (language == LANG_JAPANESE && config.IsJpCodeDownloader()) result.languageCode = "jp";

    const std::string program = platform::Os().folders->ExecutablePath();
    const std::string fileName = program.substr(program.rfind('/') + 1);
    if (session.addTrackingQuery.load() && fileName.find('_') != std::string::npos) result.tracking = fileName;

    const std::string temp = platform::Os().folders->TempFolder();
    if (!temp.empty()) result.logFile = temp + "/" + InstallerLogName(config.GetSoftwareName());
    result.args = InstallerArguments(folder + "/", result.languageCode, result.logFile, result.tracking);
    return result;
}

std::vector<std::string> InstallerArguments(const std::string& folder, const std::string& languageCode,
                                            const std::string& logFile, const std::string& tracking) {
    std::vector<std::string> args = {"/VERYSILENT", "/SP-", "/NORESTART", "/DIR=" + folder, "/LANG=" + languageCode};
    if (!logFile.empty()) args.push_back("/LOG=" + logFile);
    args.push_back("/sptrack");
    args.push_back(tracking.empty() ? "null" : tracking);
    return args;
}

std::string InstallerLogLine(const std::vector<std::string>& args) {
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        line += ' ';
        if (arg.rfind("/DIR=", 0) == 0 || arg.rfind("/LOG=", 0) == 0)
            line += arg.substr(0, 5) + '"' + arg.substr(5) + '"';
        else if (i > 0 && args[i - 1] == "/sptrack" && arg != "null") line += '"' + arg + '"';
        else line += arg;
    }
    return line;
}

std::string InstallerFailureText(int status, const std::string& logFile) {
    std::string text = "The installer failed with exit status " + std::to_string(status);
    if (status > 128 && status < 128 + 65) text += " (signal " + std::to_string(status - 128) + ")";
    return text + (logFile.empty() ? std::string("; it was given no log file") : "; its log: " + logFile);
}

platform::StepWaitResult RunInstallerAndWait(const std::string& packagePath, const std::vector<std::string>& args,
                                             const std::function<void()>& started) {
    auto& processes = *platform::Os().processes;
    // The execute permission has to be set before the start, since a downloaded file normally
    // comes without it.
    processes.MarkExecutable(packagePath);
    int error = 0;
    auto process = processes.StartArgs(packagePath, args, std::string(), &error);
    if (!process) LOG(INFO) << " Start installer failed: " << error;
    // The callback runs whether or not the start succeeded, so it must not take a running
    // installer for granted.
    if (started) started();
    return platform::WaitInSteps(process.get(), Tuning().installerWaitStepMs);
}

namespace {
std::string WithSlash(std::string folder) {
    // An empty folder becomes "/", the root, not an empty text.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string Trim(const std::string& s) { return text::Trim(s, " "); }

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The path inside a quoted command.
std::string Unquoted(const std::string& command) {
    if (command.size() >= 2 && command.front() == '"' && command.back() == '"')
        return command.substr(1, command.size() - 2);
    return command;
}
}  // namespace

namespace {
// Linked folders are not entered (a link to "." would never end) and the
// search stops this many levels down.
constexpr int kMaxSearchDepth = 16;

std::string FindFileBelow(const std::string& folder, const std::string& name, int depth) {
    const std::string base = WithSlash(folder);
    std::error_code ec;
    // The folder itself is tried before its subfolders, so a file near the top wins over one of
    // the same name deeper in the same branch.
    if (fs::exists(base + name, ec)) return base + name;
    if (depth >= kMaxSearchDepth) return {};
    // The error_code forms are used throughout so that an unreadable folder ends this branch of
    // the search and throws nothing; the search then goes on with its siblings.
    fs::directory_iterator it(base, ec), end;
    if (ec) return {};
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code typeError;
        // symlink_status looks at the link itself, so a link to a folder is not a directory here
        // and is skipped.
        if (!fs::is_directory(it->symlink_status(typeError))) continue;
        const std::string sub = base + it->path().filename().string() + "/";
        if (fs::exists(sub + name, ec)) return sub + name;
        std::string found = FindFileBelow(sub, name, depth + 1);
        // The first hit ends the whole search. The order of directory entries is unspecified, so
        // with several matches in sibling folders the result may differ between systems.
        if (!found.empty()) return found;
    }
    return {};
}
}  // namespace

std::string FindFileInFolder(const std::string& folder, const std::string& name) {
    return FindFileBelow(folder, name, 0);
}

std::string GetStartTargets(InstallSession& session, std::string& subTarget, int& subNumber) {
    const CConfigure::Snapshot product = session.Config().Current();
    std::string folder = WithSlash(Trim(session.InstallFolder()));
    subTarget.clear();
    subNumber = 0;
    const auto lists = session.SubPrograms().Snapshot();
    // A sub-program is started along with the product only for a tool kit with exactly one record,
    // already downloaded, and with the configuration asking for it; otherwise subTarget stays
    // empty and subNumber 0.
    if (session.toolkit.load() && lists.records.size() == 1 && product->startSubProgram != 0 &&
        lists.records[0].downloaded) {
        const auto& record = lists.records[0];
        subTarget = FindFileInFolder(folder + record.installDir, record.launchName);
        subNumber = record.parentPid;
    }
    // Without download information there is no process name to rely on; the main target is then
    // empty, though subTarget may already be filled.
    if (product->state != CConfigure::kDownloadInfoPresent) return {};
    return FindFileInFolder(folder, product->processName);
}

namespace {
// Starts one program of the installation through the descriptor it was
// checked by: it must lie inside the install folder, links resolved, so an
// answer or a planted link cannot make us run (or chmod) a file elsewhere.
bool StartInstalled(const std::string& installFolder, const std::string& path, bool asInvokingUser, int* error) {
    std::string why;
    const platform::ProgramFile program = platform::ProgramFile::OpenInside(installFolder, path, why);
    if (!program.IsOpen()) {
        LOG(INFO) << " Product start refused: " << why;
        std::error_code ec;
        *error = fs::exists(path, ec) ? EACCES : ENOENT;
        return false;
    }
    if (asInvokingUser) program.MarkExecutable();
    const std::string folder = fs::path(program.Path()).parent_path().string();
    return platform::Os().processes->StartDetachedFile(program.Fd(), program.Path(), {program.Path()}, folder,
                                                       asInvokingUser, error);
}
}  // namespace

int StartTargetMainExe(report::UsageSink& events, const std::string& installFolder, const std::string& mainCommand,
                       int adminFlag, const std::string& subCommand) {
    LOG(INFO) << " [StartTargetMainExe]: " << adminFlag << ", " << mainCommand << ", " << subCommand;
    const bool asUser = adminFlag == 0;
    const std::string mainPath = Unquoted(mainCommand);
    std::error_code ec;
    // Only the start as invoking user is checked here, and a missing program is reported as 2, the
    // value of ENOENT. In the direct start, StartInstalled finds it out.
    if (asUser && (mainPath.empty() || !fs::exists(mainPath, ec))) {
        LOG(INFO) << " CreateProcess failed1 (" << 2 << ")";
        report::events::StartWindowError(events, 2);
        return -1;
    }
    int error = 0;
    if (!StartInstalled(installFolder, mainPath, asUser, &error)) {
        char line[64];
        // The digit after "failed" tells the cases apart in the log: 1 is the missing file above,
        // 2 a failed start as invoking user, 3 a failed direct start.
        std::snprintf(line, sizeof line, "CreateProcess failed%d (%d)", asUser ? 2 : 3, error);
        LOG(INFO) << line;
        report::events::StartWindowError(events, error);
        return -1;
    }
    // The quotes count too: an absent sub-program arrives as two quote characters, length 2, and
    // is skipped, as is any path of four characters or fewer.
    if (subCommand.size() > 6) {
        platform::Os().clock->SleepMs(Tuning().subTargetDelayMs);
        // The result is not looked at: the product is already running, so a sub-program that fails
        // to start still gives 0.
        StartInstalled(installFolder, Unquoted(subCommand), asUser, &error);
    }
    return 0;
}

void RunStartApp(InstallSession& session, InstallHost& host) {
    auto& reporter = host.UsageEvents();
    session.productStartAttempted.store(true);
    std::string sub;
    int number = 0;
    std::string main = GetStartTargets(session, sub, number);
    main = Quoted(main);
    sub = Quoted(sub);
    LOG(INFO) << " get main exe: " << main << " and sub exe: " << sub;

    const CConfigure::Snapshot product = session.Config().Current();
    const int gif = product->gifDuration;
    report::events::StartWindow(reporter, gif);
    if (number != 0) report::events::StartWindowToolkit(reporter, number);
    report::events::StartingEnd(reporter);

    if (gif != 0) {
        host.HideMainWindow();
        WaitingWindowRequest request;
        request.adminFlag = product->adminFlag;
        request.installFolder = session.InstallFolder();
        request.mainCommand = main;
        request.subCommand = sub;
        request.language = session.Language();
        request.gifDuration = gif;
        request.softwareName = product->softwareName;
        request.softwareVersion = product->softwareVersion;
        host.RunWaitingWindow(request);
    } else if (StartTargetMainExe(reporter, session.InstallFolder(), main, product->adminFlag, sub) == -1) {
        const OutcomeRow& row = RowOf(Outcome::ProductStartFailed);
        report::events::FlowError(reporter, row.flowError);
        host.ShowMessageBox(row.box, true);
    }
    host.CloseMainWindow(0);
}

}  // namespace install

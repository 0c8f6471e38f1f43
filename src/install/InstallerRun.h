#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Processes.h"
#include "report/UsageSink.h"

namespace install {

class InstallHost;
class InstallSession;

// Stops the product's service, if it has one: 0 nothing to do or stopped,
// 1 to 4 the failures of the service manager.
int StopProductService(InstallSession& session);

struct InstallCommandLine {
    std::vector<std::string> args;  // what the installer receives
    std::string languageCode;       // reused by the sub-program installers
    std::string tracking;           // the program's own file name for "/sptrack", or empty
    std::string logFile;            // what /LOG= names; empty without a temporary folder
};
// The silent Inno Setup command line of the main installer.
InstallCommandLine BuildInstallCommandLine(InstallSession& session);
// The silent arguments of an installer, the main one's and a sub-program's:
// one per option, the folder and the log path whole, whatever they contain;
// no /LOG= without a log file, "/sptrack null" without tracking.
std::vector<std::string> InstallerArguments(const std::string& folder, const std::string& languageCode,
                                            const std::string& logFile, const std::string& tracking);
// The arguments as the log shows them: the folder, the log path and the
// tracking name between double quotes.
std::string InstallerLogLine(const std::vector<std::string>& args);
// The bytes of the downloaded package and sub-program files the installers
// are given (what the window's installer progress is paced by).
int64_t InstallerInputBytes(InstallSession& session);
// "%s_Setup_%.4d%.2d%.2d%.2d%.2d%.2d.log" of the local time.
std::string InstallerLogName(const std::string& softwareName);

// Starts the package with the command line, calls started right after the
// start, and waits in steps (Tuning().installerWaitStepMs); a timed-out
// installer keeps running.
platform::StepWaitResult RunInstallerAndWait(const std::string& packagePath, const std::vector<std::string>& args,
                                             const std::function<void()>& started);
// The one line that tells an installer's failure: its exit status (a signal
// counts as 128 + its number) and the log file it was given.
std::string InstallerFailureText(int status, const std::string& logFile);

// Depth-first search for a file name below folder; empty when not found.
std::string FindFileInFolder(const std::string& folder, const std::string& name);
// The product's main program (empty when unknown) and a tool kit's single
// sub-program to start with it.
std::string GetStartTargets(InstallSession& session, std::string& subTarget, int& subNumber);
// Starts the product: directly (adminFlag non-zero) or as the invoking user;
// commands are full paths between double quotes, and each must lie inside
// installFolder as a regular file. 0 started, -1 failed.
int StartTargetMainExe(report::UsageSink& events, const std::string& installFolder, const std::string& mainCommand,
                       int adminFlag, const std::string& subCommand);
// The "start_app" action: events, the start itself (or the waiting window),
// then the main window closes.
void RunStartApp(InstallSession& session, InstallHost& host);

}  // namespace install

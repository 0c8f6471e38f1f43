#pragma once
#include <cstdint>
#include <string>

#include "report/UsageSink.h"

namespace install {

class InstallHost;
class InstallSession;

// The install folder of the chosen path (InstallSession::FolderOfChosenPath);
// out stays unchanged when the window offers no choice.
void GetInstallPath(const InstallSession& session, std::string& out);

// True when the installation may go on (the product's process is not running).
bool AppIsRunning(InstallSession& session, InstallHost& host);

// 1 enough; -1 the temporary folder's drive is short; -2 the install drive is
// short (it needs twice the size, three times when it is the temporary drive).
// events: where the shortage is reported.
int EnoughFreeSpace(InstallSession& session, report::UsageSink& events, bool checkTemp, int64_t size, uint64_t& free);

// The space check before the start and in the flow, for fresh download
// information only: when the install drive is short, the folder moves to the
// roomiest fixed drive first. false when the package still does not fit.
bool HasRoomForPackage(InstallSession& session, report::UsageSink& events);

// Moves the install folder (and the chosen path) onto the roomiest fixed
// drive; always 1.
int MoveInstallPathToRoomiestDrive(InstallSession& session);
// path rebased onto the fixed, non-USB drive with the most free space.
void GetRoomiestFixedDrive(std::string& path);
int GetDriveBusType(const std::string& mountPoint);

// True when a file operation pending for the next restart names a file in folder.
bool IsPendingRestartPath(const std::string& folder);

// Why the install folder (folder, or its product folder below it) cannot be
// used: see platform::UnsafeFolderReason. Empty when it can.
std::string UnsafeInstallFolder(const std::string& folder, const std::string& product);

// Disk space, folder ownership, folder creation and pending-restart checks
// before the flow starts; selects the running page on success. The parts of
// the install folder it makes are remembered in session.Files(). The folder
// is decided here, once for the start, from the chosen path.
bool PreInstallCheck(InstallSession& session, InstallHost& host);

// Takes back the folders the pre-install checks made: deepest first, each
// only while it is still an empty folder. For a run that ends without an
// installation (failure, cancel); a folder with anything in it stays. Given
// the start a flow belongs to, nothing when a later start (a retry) has
// taken the folders over.
void RemoveEmptyFoldersMadeForInstall(InstallSession& session, int start = 0);

}  // namespace install

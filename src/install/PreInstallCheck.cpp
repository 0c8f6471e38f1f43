#include "install/PreInstallCheck.h"

#include <cstdint>
#include <optional>
#include <string>

#include "config/CConfigure.h"
#include "config/WorkFiles.h"
#include "install/InstallHost.h"
#include "install/FailureCauses.h"
#include "install/InstallSession.h"
#include "log/Log.h"
#include "platform/Disks.h"
#include "platform/Folders.h"
#include "platform/Os.h"
#include "platform/Processes.h"
#include "platform/ProgramFile.h"
#include "platform/Registry.h"
#include "report/Events.h"

namespace install {

void GetInstallPath(const InstallSession& session, std::string& out) {
    // When no path is offered, out keeps its old value, so the caller should pass in an empty
    // string.
    if (auto folder = session.FolderOfChosenPath()) out = *folder;
}

bool AppIsRunning(InstallSession& session, InstallHost& host) {
    auto snapshot = platform::Os().processes->Snapshot();
    if (!snapshot) return false;
    const std::string processName = session.Config().GetProcessName();
    for (const auto& entry : *snapshot) {
        if (entry.name != processName) continue;
        LOG(INFO) << entry.name << "," << processName << "ID:" << entry.pid;
        session.SetFailureCause("The product is running: " + entry.name + ", process " + std::to_string(entry.pid));
        host.ShowMessageBox(MsgAppExist, true);
        return false;
    }
    return true;
}

int EnoughFreeSpace(InstallSession& session, report::UsageSink& events, bool checkTemp, int64_t size, uint64_t& free) {
    if (size == 0) return 1;
    auto& disks = *platform::Os().disks;
    std::string tempDrive;
    if (checkTemp) {
        const std::string temp = platform::Os().folders->TempFolder();
        tempDrive = disks.MountPointOf(temp);
        auto space = disks.FreeBytes(temp);
        if (space && size >= 0 && static_cast<uint64_t>(size) >= *space) {
            free = *space;
            session.SetShortage(free, static_cast<uint64_t>(size));
            LOG(INFO) << " PC space not enough1: " << free << "<=" << size;
            report::events::NoEnoughSpace(events, "download", free);
            return -1;
        }
    }
    const std::string installPath = session.InstallFolder();
    int64_t factor = 2;
    if (!tempDrive.empty() && disks.MountPointOf(installPath) == tempDrive) factor = 3;
    auto space = disks.FreeBytes(installPath);
    // Signed, as the size is: a size of -1 (unknown) needs no room.
    const int64_t needed = size > INT64_MAX / factor ? INT64_MAX : size * factor;
    if (space && needed >= 0 && static_cast<uint64_t>(needed) >= *space) {
        free = *space;
        session.SetShortage(free, static_cast<uint64_t>(needed));
        LOG(INFO) << " PC space not enough2: " << free << "<=" << needed;
        return -2;
    }
    return 1;
}

void GetRoomiestFixedDrive(std::string& path) {
    auto& disks = *platform::Os().disks;
    const std::string from = disks.MountPointOf(path);
    const std::string to = platform::RoomiestFixedDrive(disks, from);
    path = platform::RebaseOnDrive(path, from, to);
}

int GetDriveBusType(const std::string& mountPoint) { return platform::Os().disks->GetDriveBusType(mountPoint); }

namespace {
// The folder on the roomiest drive, when the user can make it there and it
// would be ours alone; nothing otherwise (the path then stays).
std::optional<std::string> MovedFolder(const std::string& folder) {
    std::string moved = folder;
    GetRoomiestFixedDrive(moved);
    if (moved == folder) return std::nullopt;
    if (!platform::UserCanMakeFolder(moved)) {
        LOG(INFO) << " Install folder not moved to " << moved << ": not writable by us";
        return std::nullopt;
    }
    if (const std::string why = platform::UnsafeFolderReason(moved); !why.empty()) {
        LOG(INFO) << " Install folder not moved to " << moved << ": " << why;
        return std::nullopt;
    }
    return moved;
}
}  // namespace

int MoveInstallPathToRoomiestDrive(InstallSession& session) {
    // The install folder decides: when it cannot move, neither does the path.
    const std::string target = session.InstallFolder();
    if (target.empty() || !MovedFolder(target)) return 1;
    if (std::string folder = session.DecidedFolder(); !folder.empty()) {
        if (auto moved = MovedFolder(folder)) session.Decide(*moved);
    }
    if (auto path = session.ChosenPath()) {
        if (auto moved = MovedFolder(*path)) session.MoveChosenPath(*moved);
    }
    return 1;
}

bool IsPendingRestartPath(const std::string& folder) {
    // The slash limits the match to entries below this very folder: "/opt/App/" is not found in
    // "/opt/App 1/lib".
    const std::string needle = folder + "/";
    for (const auto& entry : platform::PendingFileRenameOperations(*platform::Os().registry))
        if (entry.find(needle) != std::string::npos) return true;
    return false;
}

bool HasRoomForPackage(InstallSession& session, report::UsageSink& events) {
    // The size is checked only when the download information is present and came from the XML;
    // otherwise the check passes without looking at the disks.
    const CConfigure::Snapshot product = session.Config().Current();
    if (product->state != CConfigure::kDownloadInfoPresent || product->loadSource != CConfigure::kLoadedFromXml)
        return true;
    uint64_t free = 0;
    int r = EnoughFreeSpace(session, events, true, product->fileContentLength, free);
    // Only a short install drive is worth a move; -1 concerns the temporary folder, which another
    // install path would not change. One move is tried, and the "install" event is sent only if
    // that fails too.
    if (r == -2) {
        MoveInstallPathToRoomiestDrive(session);
        r = EnoughFreeSpace(session, events, true, product->fileContentLength, free);
        if (r == -2) {
            report::events::NoEnoughSpace(events, "install", free);
        }
    }
    return r != -1 && r != -2;
}

std::string UnsafeInstallFolder(const std::string& folder, const std::string& product) {
    if (folder.empty()) return {};
    // The product's own folder below it may already be there, someone else's.
    return platform::UnsafeFolderReason(WithProductFolder(folder, product));
}

bool PreInstallCheck(InstallSession& session, InstallHost& host) {
    // The folder is decided anew from the chosen path for every start.
    session.Decide(std::string());
    session.SetFailureCause(std::string());
    if (!HasRoomForPackage(session, host.UsageEvents())) {
        const InstallSession::SpaceShortage shortage = session.LastShortage();
        const std::string cause = ShortageCause(shortage.free, shortage.needed) + " in " + session.InstallFolder();
        LOG(INFO) << " Failure cause: " << cause;
        session.SetFailureCause(cause);
        host.ShowMessageBox(MsgNoEnoughSpace, true);
        return false;
    }

    std::string folder;
    GetInstallPath(session, folder);
    const std::string product = session.Config().GetSoftwareName();
    auto refused = [&host, &session](const std::string& why) {
        if (why.empty()) return false;
        LOG(INFO) << " Install folder refused: " << why;
        session.SetFailureCause("Install folder refused: " + why);
        const OutcomeRow& row = RowOf(Outcome::InstallFolderFailed);
        report::events::FlowError(host.UsageEvents(), row.flowError);
        host.ShowMessageBox(row.box, true);
        return true;
    };
    if (refused(UnsafeInstallFolder(folder, product))) return false;
    int start = 0;
    if (!session.Files().MakeInstallFolder(folder, start)) {
        RemoveEmptyFoldersMadeForInstall(session);
        session.SetFailureCause("The install folder cannot be made: " + folder);
        const OutcomeRow& row = RowOf(Outcome::InstallFolderFailed);
        report::events::FlowError(host.UsageEvents(), row.flowError);
        host.ShowMessageBox(row.box, true);
        return false;
    }

    report::events::DownloadEnvReady(host.UsageEvents());

    if (IsPendingRestartPath(folder)) {
        report::events::ProcessNeedRestart(host.UsageEvents());
        std::string candidate;
        for (int n = 1;; ++n) {
            candidate = folder + " " + std::to_string(n);
            if (!IsPendingRestartPath(candidate)) break;
        }
        folder = candidate;
        session.MoveChosenPath(folder);
    }

    session.Files().PrepareWorkFolder();
    folder = WithProductFolder(folder, product);
    if (refused(platform::UnsafeFolderReason(folder))) {  // a pending restart may have moved it
        RemoveEmptyFoldersMadeForInstall(session);
        return false;
    }
    session.Decide(folder);

    host.SelectRunningPage();
    return true;
}

void RemoveEmptyFoldersMadeForInstall(InstallSession& session, int start) {
    for (const std::string& folder : session.Files().RemoveMadeFolders(start))
        LOG(INFO) << " Removed the empty folder " << folder;
}

}  // namespace install

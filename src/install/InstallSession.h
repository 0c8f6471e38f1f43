#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "config/CConfigure.h"
#include "config/WorkFiles.h"
#include "install/Outcome.h"
#include "queries/QueryHost.h"
#include "report/ReportHost.h"

namespace install {

// What one installation knows: the product configuration, the install folder,
// the package address, the flags the window and the flow share, the
// sub-program lists and the working files. The app makes one per run.
// The flags are atomics written by one side; texts are guarded by one lock;
// the working files are set on the window thread before any worker starts.
class InstallSession final : public report::ReportHost {
public:
    std::atomic<int> subProgramCounter{0};
    std::atomic<bool> retry{false};
    std::atomic<int> installing{0};
    std::atomic<int> installFinished{0};
    std::atomic<int64_t> packageSize{0};
    std::atomic<bool> toolkit{false};
    std::atomic<int> productPageLanguageOverride{-1};
    std::atomic<bool> addTrackingQuery{true};
    std::atomic<bool> productStartAttempted{false};
    // Set by the window when it closes: the user has left, so the flow starts
    // no further step (above all, no installer) in the moments before exit.
    std::atomic<bool> closing{false};
    // How the last installation run ended (the console's exit code reads it).
    std::atomic<Outcome> outcome{Outcome::Stopped};

    CConfigure& Config() { return config_; }
    const CConfigure& Config() const { return config_; }
    queries::SubProgramLists& SubPrograms() { return subPrograms_; }
    const queries::SubProgramLists& SubPrograms() const { return subPrograms_; }

    // The user-interface language (EnumLanguage value); the installer gets it too.
    int Language() const { return language_.load(); }
    void SetLanguage(int language) { language_.store(language); }

    // Set once, on the window thread, before the workers start.
    void UseFiles(std::unique_ptr<WorkFiles> files, std::string workFolder);
    WorkFiles& Files() { return *files_; }
    bool HasFiles() const { return files_ != nullptr; }
    // The working folder without a trailing "/"; it may not exist yet.
    std::string WorkFolder() const { return workFolder_; }

    // The path the user chose (the edit box shows it); nothing when the
    // window offers no choice.
    std::optional<std::string> ChosenPath() const;
    // The user's choice: typing in the box or the folder button.
    void ChoosePath(const std::string& path);
    // The flow's own change of the chosen path (another drive, a free name):
    // told to the watcher, which shows it.
    void MoveChosenPath(const std::string& path);
    // Called with every path the flow moves to; from the thread that moved it.
    void WatchChosenPath(std::function<void(const std::string&)> watcher);
    // The install folder of the chosen path: the product folder name is
    // appended unless the path already contains it.
    std::optional<std::string> FolderOfChosenPath() const;

    // The install folder decided when the installation started; empty before.
    std::string DecidedFolder() const;
    void Decide(const std::string& folder);
    // The decided folder; before any decision, the one the chosen path gives.
    std::string InstallFolder() const;

    // The address the flow finally downloads from.
    std::string PackageAddress() const;
    void SetPackageAddress(const std::string& address);
    // The address the failure view offers: the chosen one; before the flow
    // chose, the first direct address the downloader type allows.
    std::string AdviceAddress() const;

    // Why the installation failed, in one line of its own (the box texts stay
    // the skin's); empty while nothing failed. Each start clears it.
    std::string FailureCause() const;
    void SetFailureCause(const std::string& cause);

    // The last shortage of disk space: the free and the needed bytes, for the
    // no-space box's two figures; zeros when there was none.
    struct SpaceShortage {
        uint64_t free = 0;
        uint64_t needed = 0;
    };
    SpaceShortage LastShortage() const;
    void SetShortage(uint64_t free, uint64_t needed);

    // The privacy (index 0) or licence (1) address of a language code, else
    // the configuration's default one; empty for another index.
    std::string AgreementLink(const std::string& code, int index) const;

    // ReportHost.
    std::string ProductVersion() const override { return config_.GetSoftwareVersion(); }
    int UiLanguage() const override { return Language(); }

private:
    CConfigure config_;
    queries::SubProgramLists subPrograms_;
    std::atomic<int> language_{0};
    std::unique_ptr<WorkFiles> files_;
    std::string workFolder_;

    mutable std::mutex mutex_;
    std::optional<std::string> chosenPath_;
    std::function<void(const std::string&)> watcher_;
    std::string decidedFolder_;
    std::string packageAddress_;
    std::string failureCause_;
    SpaceShortage shortage_;
};

}  // namespace install

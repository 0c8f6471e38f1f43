#include "config/WorkFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "config/CConfigure.h"
#include "config/LabelSource.h"
#include "log/Log.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/Os.h"
#include "platform/PrivateFiles.h"
#include "platform/ProgramFile.h"

WorkFiles::WorkFiles(std::string extraDownloadUrlText, std::string softwareNameText, const CConfigure& config,
                     std::string runTimestamp)
    : extraDownloadUrl_(std::move(extraDownloadUrlText)), softwareName_(std::move(softwareNameText)), config_(config),
      runTimestamp_(std::move(runTimestamp)) {}

WorkFiles WorkFiles::FromLabels(const config::LabelSource& labels, const CConfigure& config,
                                const std::string& runTimestamp) {
    return WorkFiles(labels.Text("Extra_download_url").value_or(""), labels.Text("Software_name").value_or(""), config,
                     runTimestamp);
}

// For "dl/app.v2.exe" this gives "app". A text with no slash, or with no dot after its last slash,
// gives the software name instead.
std::string WorkFiles::GetPackageBaseName() const {
    const size_t slash = extraDownloadUrl_.rfind('/');
    if (slash == std::string::npos) return softwareName_;
    const size_t dot = extraDownloadUrl_.find('.', slash + 1);
    if (dot == std::string::npos) return softwareName_;
    return extraDownloadUrl_.substr(slash + 1, dot - slash - 1);
}

std::string WorkFiles::GetPackageFileName(bool withVersion) const {
    const size_t slash = extraDownloadUrl_.rfind('/');
    std::string name = slash == std::string::npos ? extraDownloadUrl_ : extraDownloadUrl_.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name = name.substr(0, dot);
    name += "_";
    name += withVersion ? config_.GetSoftwareVersion() : runTimestamp_;
    name += IsDownloadOnlyAddress(extraDownloadUrl_) ? ".apk" : ".exe";
    return name;
}

namespace {
// A folder inside the private temporary folder: private and checked too.
bool PreparePrivateSubfolder(const std::string& folder) {
    const std::string why = platform::PreparePrivateFolder(folder);
    if (why.empty()) return true;
    platform::LogRefusedFolder(folder, why);
    return false;
}
}  // namespace

// The log, galog.json and banners stay here for download-only packages too:
// the user's folders are open to other programs, and only the package is theirs.
std::string WorkFiles::PrepareWorkFolder() const {
    const std::string temp = platform::Os().folders->TempFolder();
    if (temp.empty()) return {};
    const std::string folder = temp + "/" + GetPackageBaseName();
    return PreparePrivateSubfolder(folder) ? folder : std::string();
}

std::string WorkFiles::DownloadFolderPath() const {
    const std::string temp = platform::Os().folders->TempFolder();
    // An empty answer is passed on, because adding "/" to it would name a folder at the root of
    // the file system.
    if (temp.empty()) return {};
    return temp + "/" + GetPackageBaseName() + "/";
}

bool WorkFiles::GetDownloadFolder(std::string& folder) const {
    folder = DownloadFolderPath();
    if (folder.empty()) return false;
    // The check gets the path without its closing "/". The caller's folder keeps the "/" and stays
    // filled in even when the answer is false.
    return PreparePrivateSubfolder(folder.substr(0, folder.size() - 1));
}

std::string WorkFiles::DownloadOnlyPackagePath() const {
    return platform::Os().folders->DownloadFolder() + "/" + GetPackageFileName(true);
}

std::string WorkFiles::DeliverDownloadOnlyPackage(const std::string& package) const {
    namespace fs = std::filesystem;
    const std::string target = DownloadOnlyPackagePath();
    const std::string folder = target.substr(0, target.rfind('/'));
    if (const std::string why = platform::UnsafeFolderReason(folder); !why.empty()) {
        LOG(INFO) << " Download folder refused: " << why;
        return {};
    }
    if (!platform::MakeFolders(folder)) {
        LOG(INFO) << " Download folder cannot be made: " << folder;
        return {};
    }
    std::error_code ec;
    fs::rename(package, target, ec);  // replaces an earlier copy, never writes through a link
    if (ec == std::errc::cross_device_link) {
        std::ifstream in(package, std::ios::binary);
        const bool copied = in && platform::ReplaceFileAtomically(target, 0644, [&in](std::FILE* out) {
                                char buffer[65536];
                                while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
                                    if (std::fwrite(buffer, 1, static_cast<size_t>(in.gcount()), out) !=
                                        static_cast<size_t>(in.gcount()))
                                        return false;
                                return in.eof();
                            });
        if (!copied) {
            LOG(INFO) << " Package cannot be copied to " << target;
            return {};
        }
        ec.clear();
        fs::remove(package, ec);
        return target;
    }
    if (ec) {
        LOG(INFO) << " Package cannot be moved to " << target << ": " << ec.message();
        return {};
    }
    return target;
}

bool WorkFiles::MakeInstallFolder(const std::string& folder, int& start) const {
    std::lock_guard<std::mutex> lock(made_->mutex);
    // Counted before the folders are made and also when making them fails, so a failed attempt
    // makes earlier start numbers stale too.
    start = ++made_->start;
    return platform::MakeFolders(folder, made_->folders);
}

std::vector<std::string> WorkFiles::RemoveMadeFolders(int start) const {
    std::lock_guard<std::mutex> lock(made_->mutex);
    // After starts 1 and 2, asking for 1 removes nothing and keeps the record, while asking for 2
    // or 0 takes back what both starts made.
    if (start != 0 && start != made_->start) return {};
    std::vector<std::string> folders;
    folders.swap(made_->folders);
    // A folder's path is longer than its parent's: longest first is deepest first.
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    // unique drops only neighbouring duplicates; the sort's second criterion, the text itself, has
    // put equal paths side by side.
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    std::vector<std::string> removed;
    for (const std::string& folder : folders)
        if (platform::RemoveEmptyFolder(folder)) removed.push_back(folder);
    return removed;
}

int WorkFiles::LastStart() const {
    std::lock_guard<std::mutex> lock(made_->mutex);
    return made_->start;
}

void WorkFiles::DeletePackageFiles() const {
    const std::string folder = DownloadFolderPath();
    if (folder.empty()) return;
    const std::string package = folder + GetPackageFileName(true);
    // Errors are collected and ignored, so a file that is already gone is no failure. The folder
    // and its other files stay.
    std::error_code ec;
    std::filesystem::remove(package, ec);
    std::filesystem::remove(package + ".xml", ec);
}

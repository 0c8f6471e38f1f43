#include "config/WorkFiles.h"

#include <filesystem>

#include "config/CConfigure.h"
#include "platform/Folders.h"
#include "platform/Os.h"
#include "platform/PrivateFiles.h"
#include "toolkit/WindowView.h"

namespace {
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

WorkFiles::WorkFiles(std::string extraDownloadUrlText, std::string softwareNameText, const CConfigure& config,
                     std::string runTimestamp)
    : extraDownloadUrl_(std::move(extraDownloadUrlText)),
      softwareName_(std::move(softwareNameText)),
      config_(config),
      runTimestamp_(std::move(runTimestamp)) {}

WorkFiles WorkFiles::FromView(const toolkit::WindowView& view, const CConfigure& config,
                              const std::string& runTimestamp) {
    return WorkFiles(view.GetText("Extra_download_url"), view.GetText("Software_name"), config, runTimestamp);
}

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
    name += EndsWith(extraDownloadUrl_, ".exe") ? ".exe" : ".apk";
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

std::string WorkFiles::PrepareWorkFolder() const {
    const auto& folders = *platform::Os().folders;
    if (!EndsWith(config_.GetExtraDownloadUrl(), ".exe")) {
        const std::string folder = folders.DesktopFolder() + "/" + GetPackageBaseName();
        platform::MakeFolders(folder);
        return folder;
    }
    const std::string temp = folders.TempFolder();
    if (temp.empty()) return {};
    const std::string folder = temp + "/" + GetPackageBaseName();
    return PreparePrivateSubfolder(folder) ? folder : std::string();
}

std::string WorkFiles::DownloadFolderPath() const {
    const std::string temp = platform::Os().folders->TempFolder();
    if (temp.empty()) return {};
    return temp + "/" + GetPackageBaseName() + "/";
}

bool WorkFiles::GetDownloadFolder(std::string& folder) const {
    folder = DownloadFolderPath();
    if (folder.empty()) return false;
    return PreparePrivateSubfolder(folder.substr(0, folder.size() - 1));
}

void WorkFiles::DeletePackageFiles() const {
    const std::string folder = DownloadFolderPath();
    if (folder.empty()) return;
    const std::string package = folder + GetPackageFileName(true);
    std::error_code ec;
    std::filesystem::remove(package, ec);
    std::filesystem::remove(package + ".xml", ec);
}

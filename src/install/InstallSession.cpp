#include "install/InstallSession.h"

#include <algorithm>

#include "config/DeliveryHost.h"

namespace install {

void InstallSession::UseFiles(std::unique_ptr<WorkFiles> files, std::string workFolder) {
    files_ = std::move(files);
    workFolder_ = std::move(workFolder);
}

std::optional<std::string> InstallSession::ChosenPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return chosenPath_;
}

void InstallSession::ChoosePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    chosenPath_ = path;
}

void InstallSession::MoveChosenPath(const std::string& path) {
    // The watcher is copied under the lock but called after it is released, because it may call
    // back into the session and the mutex is not recursive.
    std::function<void(const std::string&)> watcher;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!chosenPath_) return;  // nothing offered, nothing to move
        chosenPath_ = path;
        watcher = watcher_;
    }
    if (watcher) watcher(path);
}

void InstallSession::WatchChosenPath(std::function<void(const std::string&)> watcher) {
    std::lock_guard<std::mutex> lock(mutex_);
    watcher_ = std::move(watcher);
}

std::optional<std::string> InstallSession::FolderOfChosenPath() const {
    std::optional<std::string> path = ChosenPath();
    if (!path) return std::nullopt;
    std::replace(path->begin(), path->end(), '\\', '/');
    return WithProductFolder(*path, config_.GetSoftwareName());
}

std::string InstallSession::DecidedFolder() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return decidedFolder_;
}

void InstallSession::Decide(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    decidedFolder_ = folder;
}

std::string InstallSession::InstallFolder() const {
    std::string folder = DecidedFolder();
    if (folder.empty()) folder = FolderOfChosenPath().value_or(std::string());
    return folder;
}

std::string InstallSession::PackageAddress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return packageAddress_;
}

void InstallSession::SetPackageAddress(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    packageAddress_ = address;
}

std::string InstallSession::FailureCause() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failureCause_;
}

void InstallSession::SetFailureCause(const std::string& cause) {
    std::lock_guard<std::mutex> lock(mutex_);
    failureCause_ = cause;
}

InstallSession::SpaceShortage InstallSession::LastShortage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shortage_;
}

void InstallSession::SetShortage(uint64_t free, uint64_t needed) {
    std::lock_guard<std::mutex> lock(mutex_);
    shortage_ = {free, needed};
}

std::string InstallSession::AdviceAddress() const {
    if (std::string address = PackageAddress(); !address.empty()) return address;
    const CConfigure::Snapshot product = config_.Current();
    const int type = product->downloaderType;
    for (const auto& url : product->directUrls) {
        // Types 1 and 3 take the first address that is not on a delivery host, type 2 the first
        // that is; with another type nothing matches and the result is empty.
        const bool delivery = FuntionImpl::IsDeliveryHostUrl(url);
        if (((type == 1 || type == 3) && !delivery) || (type == 2 && delivery)) return url;
    }
    return {};
}

std::string InstallSession::AgreementLink(const std::string& code, int index) const {
    // Each link falls back to configure.xml's own.
    if (index == 0) return config_.GetPrivacyLink(code);
    if (index == 1) return config_.GetLicenseLink(code);
    return {};
}

}  // namespace install

/*
 * One mutex covers both the package address and the install folder; getters copy the string under
 * the lock, so what a caller holds is unaffected by a later set.
 */
#include "install/InstallHost.h"

namespace install {

std::string InstallHost::PackageAddress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return packageAddress_;
}

void InstallHost::SetPackageAddress(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    packageAddress_ = address;
}

std::string InstallHost::InstallFolder() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return installFolder_;
}

void InstallHost::SetInstallFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    installFolder_ = folder;
}

}  // namespace install

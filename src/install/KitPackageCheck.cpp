#include "install/KitPackageCheck.h"

#include "config/CConfigure.h"
#include "kit/package/PackageIdentity.h"

namespace install {

std::string KitPackageFault(const std::string& path, const ConfigureFields& product) {
    const auto identity = kitpkg::ReadPackageIdentity(path);
    if (!identity) return {};
    kitpkg::ExpectedProduct expected;
    expected.name = product.brandedName;
    expected.downloaderId = product.brandedDownloaderId;
    expected.version = product.brandedVersion;
    return kitpkg::IdentityFault(*identity, expected);
}

}  // namespace install

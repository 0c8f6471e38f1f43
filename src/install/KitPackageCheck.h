#pragma once
#include <string>

struct ConfigureFields;

namespace install {

// Why a verified package is not this installer's to run, or empty: a
// package of the maker's kit names its product inside the signed bytes, and
// must name the product the skin was branded with (name, Downloader_id) at
// a version no older than the skin's. Packages made otherwise pass.
std::string KitPackageFault(const std::string& path, const ConfigureFields& product);

}  // namespace install

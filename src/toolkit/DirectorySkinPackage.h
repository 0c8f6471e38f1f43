#pragma once
#include <filesystem>

#include "toolkit/SkinPackage.h"

namespace toolkit {

// The skin read from a folder on disk (the res/skin source tree); used by
// tests and by developers who edit layouts without rebuilding the package.
class DirectorySkinPackage final : public SkinPackage {
public:
    explicit DirectorySkinPackage(std::filesystem::path root);

    std::optional<std::string> Read(std::string_view path) const override;
    std::string Describe() const override;
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
};

}  // namespace toolkit

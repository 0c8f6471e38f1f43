#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

// The skin's files (layouts, images, language files, configuration), addressed
// by item paths with "/" separators ("skin/logo.png"). Reads are thread-safe.
class SkinPackage {
public:
    virtual ~SkinPackage() = default;
    // The bytes of the item, or nothing when it is missing or unreadable.
    // "\" in the path is taken as "/"; names are case-sensitive.
    virtual std::optional<std::string> Read(std::string_view path) const = 0;
    // For log lines.
    virtual std::string Describe() const = 0;
};

// "\" -> "/", "./" and duplicate or leading "/" removed. Empty when the path
// is empty or climbs out of the package ("..").
std::string NormalizeSkinPath(std::string_view path);

}  // namespace toolkit

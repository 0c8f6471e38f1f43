#include "toolkit/DirectorySkinPackage.h"

#include <fstream>
#include <iterator>

namespace toolkit {

DirectorySkinPackage::DirectorySkinPackage(std::filesystem::path root) : root_(std::move(root)) {}

std::optional<std::string> DirectorySkinPackage::Read(std::string_view path) const {
    std::string name = NormalizeSkinPath(path);
    if (name.empty()) return std::nullopt;
    std::filesystem::path full = root_ / name;
    // With an error_code the check reports false instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(full, ec)) return std::nullopt;
    std::ifstream in(full, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file passes this test and gives an empty string, distinct from nullopt.
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::string DirectorySkinPackage::Describe() const { return "skin folder " + root_.string(); }

}  // namespace toolkit

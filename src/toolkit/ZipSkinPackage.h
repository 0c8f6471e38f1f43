#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/SkinPackage.h"

struct zip;

namespace toolkit {

// A ZIP archive held in memory, read with libzip.
class ZipSkinPackage final : public SkinPackage {
public:
    // Reads the archive in place: the bytes must outlive the package (the
    // embedded resource does). Null, with a log line, for a damaged archive.
    static std::unique_ptr<ZipSkinPackage> Open(const void* data, size_t size);
    // Keeps its own copy of the bytes.
    static std::unique_ptr<ZipSkinPackage> OpenCopy(std::string bytes);

    ~ZipSkinPackage() override;
    ZipSkinPackage(const ZipSkinPackage&) = delete;
    ZipSkinPackage& operator=(const ZipSkinPackage&) = delete;

    std::optional<std::string> Read(std::string_view path) const override;
    std::string Describe() const override;
    // Normalised names of the file items, sorted.
    std::vector<std::string> ItemNames() const;

private:
    ZipSkinPackage() = default;
    bool OpenArchive(const void* data, size_t size);
    std::optional<std::string> ReadIndex(unsigned long long index, std::string& error) const;

    std::string owned_;
    struct zip* archive_ = nullptr;
    std::map<std::string, unsigned long long> index_;  // normalised name -> entry
    mutable std::mutex mutex_;                         // libzip handles are not thread-safe
};

}  // namespace toolkit

/*
 * Serves skin items out of a ZIP archive held in memory. Opening walks the archive's directory
 * once and maps normalised names to entry numbers; a read normalises the asked path the same way,
 * finds the number and unpacks that entry. The index is filled before a factory hands the package
 * out and does not change afterwards, so lookups take no lock. The libzip handle is shared by all
 * readers, so unpacking runs under the mutex.
 */
#include "toolkit/ZipSkinPackage.h"

#include <zip.h>

#include "log/Log.h"

namespace toolkit {
namespace {

// Nothing in a skin comes near this; a larger size means a damaged directory.
constexpr zip_uint64_t kMaxItemSize = 64ull * 1024 * 1024;

}  // namespace

std::unique_ptr<ZipSkinPackage> ZipSkinPackage::Open(const void* data, size_t size) {
    std::unique_ptr<ZipSkinPackage> package(new ZipSkinPackage());
    if (!package->OpenArchive(data, size)) return nullptr;
    return package;
}

std::unique_ptr<ZipSkinPackage> ZipSkinPackage::OpenCopy(std::string bytes) {
    std::unique_ptr<ZipSkinPackage> package(new ZipSkinPackage());
    package->owned_ = std::move(bytes);
    // The pointer is taken from owned_ after the move, because libzip goes on reading that buffer
    // for as long as the archive is open.
    if (!package->OpenArchive(package->owned_.data(), package->owned_.size())) return nullptr;
    return package;
}

ZipSkinPackage::~ZipSkinPackage() {
    // Discarding closes the archive without writing anything. owned_ is still alive here, since
    // members are destroyed after the destructor's body.
    if (archive_) zip_discard(archive_);
}

bool ZipSkinPackage::OpenArchive(const void* data, size_t size) {
    if (data == nullptr || size == 0) {
        LOG(INFO) << " Skin package is empty";
        return false;
    }
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer; it stays with the caller or with owned_.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (source == nullptr) {
        LOG(INFO) << " Skin package source failed: " << zip_error_strerror(&error);
        zip_error_fini(&error);
        return false;
    }
    // On success the archive takes over the source and frees it when discarded. Only a failed open
    // leaves the source to be freed here.
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive_ == nullptr) {
        LOG(INFO) << " Skin package cannot be opened: " << zip_error_strerror(&error);
        zip_source_free(source);
        zip_error_fini(&error);
        return false;
    }
    zip_error_fini(&error);
    zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0);
        if (name == nullptr) continue;
        std::string raw(name);
        if (!raw.empty() && (raw.back() == '/' || raw.back() == '\\')) continue;  // folder entry
        std::string normalized = NormalizeSkinPath(raw);
        // When two entries normalise to the same name, emplace keeps the first and ignores the
        // later one.
        if (!normalized.empty()) index_.emplace(normalized, static_cast<zip_uint64_t>(i));
    }
    return true;
}

std::optional<std::string> ZipSkinPackage::Read(std::string_view path) const {
    std::string name = NormalizeSkinPath(path);
    auto it = index_.find(name);
    if (it == index_.end()) return std::nullopt;
    std::string error;
    std::optional<std::string> bytes = ReadIndex(it->second, error);
    if (!error.empty()) LOG(INFO) << " Skin item " << error << ": " << name;
    return bytes;
}

// Holds the archive lock; reports trouble through `error` so that the caller
// logs after the lock is released.
std::optional<std::string> ZipSkinPackage::ReadIndex(unsigned long long index, std::string& error) const {
    std::lock_guard<std::mutex> lock(mutex_);
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size is checked before the buffer is allocated from it; an item of exactly 64 MiB still
    // passes.
    if (zip_stat_index(archive_, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) || stat.size > kMaxItemSize) {
        error = "unreadable";
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (file == nullptr) {
        error = std::string("cannot be opened (") + zip_strerror(archive_) + ")";
        return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(stat.size), '\0');
    zip_uint64_t done = 0;
    bool ok = true;
    // zip_fread may deliver less than asked, so it is called until the stated size is reached. A 0
    // before that means the entry ends early; an empty item skips the loop.
    while (done < stat.size) {
        zip_int64_t n = zip_fread(file, bytes.data() + done, stat.size - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<zip_uint64_t>(n);
    }
    if (ok) {
        // A read past the stated size would reveal a damaged entry too.
        char extra;
        // Only 0, a clean end, is accepted: 1 means more data than stated, and -1 an error such as
        // a checksum mismatch, which libzip notices on reaching the end.
        if (zip_fread(file, &extra, 1) != 0) ok = false;
    }
    // The error text belongs to the open file, so it is copied before zip_fclose.
    if (!ok) error = std::string("damaged (") + zip_file_strerror(file) + ")";
    zip_fclose(file);
    if (!ok) return std::nullopt;
    return bytes;
}

std::string ZipSkinPackage::Describe() const { return "zip package (" + std::to_string(index_.size()) + " items)"; }

std::vector<std::string> ZipSkinPackage::ItemNames() const {
    std::vector<std::string> names;
    for (const auto& [name, entry] : index_) names.push_back(name);
    return names;
}

}  // namespace toolkit

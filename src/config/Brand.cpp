#include "config/Brand.h"

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace config {

namespace {

// Low byte first whatever the machine's own order: 0x0102 becomes 02 01 and six zero bytes.
void PutSize(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint64_t GetSize(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::string Sha256(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

// The map is sorted by key, so equal endpoints give equal bytes and thus an equal digest.
std::string EncodeEndpoints(const std::map<std::string, std::string>& endpoints) {
    std::string out;
    for (const auto& [key, value] : endpoints) out += key + "=" + value + "\n";
    return out;
}

std::map<std::string, std::string> DecodeEndpoints(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Split at the first '=', so a value may hold more of them: "Url=a?b=c" gives "Url" and
        // "a?b=c". Lines without a key are dropped, and a repeated key keeps its last value.
        const size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// Loops because pread may return fewer bytes than asked. The end of the file counts as a failure,
// and the descriptor's own position stays where it was.
bool ReadAt(int fd, char* out, size_t size, uint64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (n <= 0) return false;
        out += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

std::mutex& BrandMutex() {
    // Left on the heap for good, so that threads still running during exit find a live mutex.
    static auto* m = new std::mutex;
    return *m;
}
// Every brand ever set, never destroyed: the skin's bytes are read by
// threads until _exit, and a reader may still hold an earlier brand's.
std::vector<std::unique_ptr<std::optional<Brand>>>& Brands() {
    static auto* brands = [] {
        auto* list = new std::vector<std::unique_ptr<std::optional<Brand>>>;
        // The first entry is an empty optional: back() is valid before a brand is set, and
        // ProgramBrand then answers null.
        list->push_back(std::make_unique<std::optional<Brand>>());
        return list;
    }();
    return *brands;
}

}  // namespace

std::string EncodeBrand(const Brand& brand) {
    const std::string endpoints = EncodeEndpoints(brand.endpoints);
    std::string parts = brand.skinZip + brand.signerAnchorsPem + brand.tlsCasPem + endpoints;
    std::string trailer;
    for (uint64_t size :
         {brand.skinZip.size(), brand.signerAnchorsPem.size(), brand.tlsCasPem.size(), endpoints.size()})
        PutSize(trailer, size);
    trailer += Sha256(parts);
    trailer.append(kBrandMagic, kBrandMagicSize);
    return parts + trailer;
}

BrandRead ReadBrand(int fd) {
    BrandRead out;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) {
        out.state = BrandRead::kDamaged;
        out.fault = "the program file cannot be read";
        return out;
    }
    const uint64_t length = static_cast<uint64_t>(st.st_size);
    out.programLength = length;
    unsigned char trailer[kBrandTrailerSize];
    if (length < kBrandTrailerSize ||
        !ReadAt(fd, reinterpret_cast<char*>(trailer), sizeof trailer, length - sizeof trailer) ||
        std::memcmp(trailer + kBrandTrailerSize - kBrandMagicSize, kBrandMagic, kBrandMagicSize) != 0)
        return out;
    uint64_t sizes[4], total = 0;
    for (int i = 0; i < 4; ++i) {
        sizes[i] = GetSize(trailer + 8 * i);
        // Each part fits the file, so the sum cannot wrap.
        if (sizes[i] > length) total = length;
        else total += sizes[i];
    }
    out.state = BrandRead::kDamaged;
    if (total > length - kBrandTrailerSize) {
        out.fault = "its parts are longer than the file";
        return out;
    }
    const uint64_t start = length - kBrandTrailerSize - total;
    std::string parts(total, '\0');
    if (!ReadAt(fd, parts.data(), parts.size(), start)) {
        out.fault = "the program file cannot be read";
        return out;
    }
    if (Sha256(parts).compare(0, 32, reinterpret_cast<const char*>(trailer + 32), 32) != 0) {
        out.fault = "its digest does not match";
        return out;
    }
    size_t at = 0;
    std::string* fields[3] = {&out.brand.skinZip, &out.brand.signerAnchorsPem, &out.brand.tlsCasPem};
    for (int i = 0; i < 3; ++i) {
        *fields[i] = parts.substr(at, sizes[i]);
        at += sizes[i];
    }
    out.brand.endpoints = DecodeEndpoints(parts.substr(at, sizes[3]));
    if (out.brand.skinZip.empty()) {
        out.fault = "it carries no skin";
        return out;
    }
    out.state = BrandRead::kPresent;
    out.programLength = start;
    return out;
}

BrandRead ReadBrandFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        BrandRead out;
        out.state = BrandRead::kDamaged;
        out.fault = std::string("cannot be opened: ") + std::strerror(errno);
        return out;
    }
    BrandRead out = ReadBrand(fd);
    ::close(fd);
    return out;
}

void SetProgramBrand(std::optional<Brand> brand) {
    std::lock_guard<std::mutex> lock(BrandMutex());
    // Appended rather than assigned, since a caller may still hold a pointer from ProgramBrand. An
    // empty optional makes the process unbranded again.
    Brands().push_back(std::make_unique<std::optional<Brand>>(std::move(brand)));
}

const Brand* ProgramBrand() {
    std::lock_guard<std::mutex> lock(BrandMutex());
    const std::optional<Brand>& current = *Brands().back();
    return current.has_value() ? &*current : nullptr;
}

}  // namespace config

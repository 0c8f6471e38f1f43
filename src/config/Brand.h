#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

// What makes the generic program one product's installer: the skin, the
// maker's code-signing anchors, the CAs of the maker's TLS servers and the
// endpoints. online-installer-kit appends it behind the program's image:
//
//   program | skin zip | signer anchors (PEM) | TLS CAs (PEM) | endpoints | trailer
//
// endpoints are "Key=Value" lines of the setting keys. The trailer (80 bytes)
// holds the four part sizes (8 bytes each, little-endian), the SHA-256 of the
// parts and kBrandMagic; it is read through /proc/self/exe at start.
namespace config {

inline constexpr char kBrandMagic[] = "OI-BRAND-DATA-1\n";
inline constexpr size_t kBrandMagicSize = 16;
inline constexpr size_t kBrandTrailerSize = 4 * 8 + 32 + kBrandMagicSize;

struct Brand {
    std::string skinZip;
    std::string signerAnchorsPem;
    std::string tlsCasPem;
    std::map<std::string, std::string> endpoints;
};

// The bytes to append to a program without a brand.
std::string EncodeBrand(const Brand& brand);

struct BrandRead {
    enum State { kAbsent, kPresent, kDamaged } state = kAbsent;
    Brand brand;
    std::string fault;           // kDamaged: what is wrong, for one line
    uint64_t programLength = 0;  // the file's length without the brand
};

// Reads the brand of an open program file (never moved); a file without the
// trailer has none.
BrandRead ReadBrand(int fd);
BrandRead ReadBrandFile(const std::string& path);

// The brand this process runs with, set once at start (tests may set one).
void SetProgramBrand(std::optional<Brand> brand);
const Brand* ProgramBrand();

}  // namespace config

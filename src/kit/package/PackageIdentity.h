#pragma once
#include <optional>
#include <string>

// The product a kit package says it is: the manifest's name, Downloader_id
// and version, inside the payload the signature covers. The online
// installer and publish refuse a kit package that names another product or
// is older than what it must at least be.
namespace kitpkg {

inline constexpr const char* kDownloaderIdKey = "downloader_id";

struct PackageIdentity {
    std::string name;
    int downloaderId = 0;  // 0: the package names none (made without --downloader-id)
    std::string version;
};

// A whole number above 0, else 0.
int ParseDownloaderId(const std::string& text);

// <0, 0, >0 as a is older than, as old as or newer than b: the numbers
// compared one by one (a missing one is 0); a suffix counts for nothing.
int CompareVersions(const std::string& a, const std::string& b);

// The identity in path's payload; nothing when path is no kit package (an
// installer made otherwise, or damaged).
std::optional<PackageIdentity> ReadPackageIdentity(const std::string& path);

// Why a package of this identity is not the expected product, or empty.
// An empty name, an expected id of 0 or a package without one, and an empty
// version are not compared. The installer asks for at least the version it
// was branded with; publish for exactly the version published.
struct ExpectedProduct {
    enum class Version { AtLeast, Exactly };
    std::string name;
    int downloaderId = 0;
    std::string version;
    Version rule = Version::AtLeast;
};
std::string IdentityFault(const PackageIdentity& identity, const ExpectedProduct& expected);

}  // namespace kitpkg

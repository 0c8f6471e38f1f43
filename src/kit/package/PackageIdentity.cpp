/*
 * Reads from a kit package which product it installs and judges whether that is the product the
 * caller expects. ReadPackageIdentity turns the payload's manifest into a PackageIdentity, and
 * IdentityFault holds that against an ExpectedProduct and words the first difference it meets. The
 * functions keep no state, and unusable numbers become 0 instead of raising an error.
 */
#include "kit/package/PackageIdentity.h"

#include <charconv>

#include "kit/package/PackageFormat.h"

namespace kitpkg {

namespace {

// The next number of a version from at, which moves past it and its dot.
long NextNumber(const std::string& version, size_t& at) {
    long n = 0;
    const char* begin = version.data() + at;
    const char* end = version.data() + version.size();
    const auto [stop, error] = std::from_chars(begin, end, n);
    // The end of the text, a non-number or a number too large for long ends the scan: at jumps to
    // the end, so CompareVersions is sure to finish.
    if (error != std::errc() || stop == begin) {
        at = version.size();
        return 0;
    }
    at = static_cast<size_t>(stop - version.data());
    // Anything but a dot ends the version here: "1.2.3-beta1" yields 1, 2, 3 and then zeros.
    if (at < version.size() && version[at] == '.') ++at;
    else at = version.size();
    return n;
}

}  // namespace

int ParseDownloaderId(const std::string& text) {
    int n = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Part of a number is not enough: "12" gives 12, but "12a", "-3" and an empty text give 0.
    return error == std::errc() && stop == text.data() + text.size() && n > 0 ? n : 0;
}

int CompareVersions(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    // Runs until both texts are used up, the shorter one giving zeros: "1.2" equals "1.2.0", and
    // "1.10" is newer than "1.9" because 10 > 9.
    while (i < a.size() || j < b.size()) {
        const long x = NextNumber(a, i), y = NextNumber(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<PackageIdentity> ReadPackageIdentity(const std::string& path) {
    Payload payload;
    std::string why;
    if (ReadPayload(path, payload, why) != ReadResult::Ok) return std::nullopt;
    const Manifest& m = payload.manifest;
    auto role = m.find("role");
    // Uninstallers carry a payload with a manifest too, so the role has to be looked at.
    if (role == m.end() || role->second != "install") return std::nullopt;
    PackageIdentity identity;
    if (auto it = m.find("name"); it != m.end()) identity.name = it->second;
    if (auto it = m.find("version"); it != m.end()) identity.version = it->second;
    if (auto it = m.find(kDownloaderIdKey); it != m.end()) identity.downloaderId = ParseDownloaderId(it->second);
    return identity;
}

std::string IdentityFault(const PackageIdentity& identity, const ExpectedProduct& expected) {
    if (!expected.name.empty() && identity.name != expected.name)
        return "the package is of \"" + identity.name + "\", not of \"" + expected.name + "\"";
    if (expected.downloaderId != 0 && identity.downloaderId != 0 && identity.downloaderId != expected.downloaderId)
        return "the package is of Downloader_id " + std::to_string(identity.downloaderId) + ", not " +
               std::to_string(expected.downloaderId);
    if (expected.version.empty()) return {};
    // Exactly compares the text, so "1.0" is not "1.0.0"; AtLeast compares the numbers, and there
    // the two are equal.
    if (expected.rule == ExpectedProduct::Version::Exactly) {
        if (identity.version != expected.version)
            return "the package is version " + identity.version + ", not " + expected.version;
    } else if (CompareVersions(identity.version, expected.version) < 0) {
        return "the package is version " + identity.version + ", older than " + expected.version;
    }
    return {};
}

}  // namespace kitpkg

/*
 * Finds the CA bundle file and the hashed CA folder that TLS should use, by probing the file
 * system. Two environment variables come first, then fixed lists in their order. The choice itself
 * takes all of these as arguments, so its result depends only on them and on the files on disk.
 * Results are not cached, so a bundle installed while the program runs is found by the next call.
 * The same choice also feeds a message for the case that no store exists.
 */
#include "transfer/CaStore.h"

#include <curl/curl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <memory>

#include "platform/Environment.h"
#include "platform/Os.h"

namespace transfer {

namespace {

// stat follows symbolic links, so a link to a bundle counts and a dangling one does not.
bool ReadableFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// Checks only that the folder exists, not what it holds, so a folder named by the environment is
// taken even when it is empty.
bool Folder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "5ad8a5d6.0": eight hex digits, a dot, a number; what OpenSSL looks up in
// a CA folder.
bool HashedName(const std::string& name) {
    // Ten is the shortest possible name: eight digits, the dot and one digit, as in "5ad8a5d6.0".
    if (name.size() < 10 || name[8] != '.') return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // At i == 8 neither test applies, which lets the dot checked above pass. The cast to
        // unsigned char matters because the ctype functions are undefined for negative values.
        if (i < 8 ? !std::isxdigit(c) : i > 8 && !std::isdigit(c)) return false;
    }
    return true;
}

struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Stops at the first matching name and judges by the name alone; the file is not opened. A folder
// that cannot be opened counts as holding none.
bool HoldsHashedCertificates(const std::string& path) {
    std::unique_ptr<DIR, CloseDir> dir(opendir(path.c_str()));
    if (!dir) return false;
    while (const dirent* entry = readdir(dir.get()))
        if (HashedName(entry->d_name)) return true;
    return false;
}

}  // namespace

const std::vector<std::string>& KnownCaBundles() {
    static const std::vector<std::string> bundles = {
        "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch, Gentoo, Void, NixOS, Alpine
        "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL
        "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // Fedora, RHEL
        "/etc/ssl/ca-bundle.pem",                             // openSUSE, SLES
        "/var/lib/ca-certificates/ca-bundle.pem",             // openSUSE, SLES (what the former links to)
        "/etc/ssl/cert.pem",                                  // Alpine
        "/etc/ca-certificates/extracted/tls-ca-bundle.pem",   // Arch (what the first links to)
        "/var/cache/ca-certs/compat/ca-roots.pem",            // Clear Linux
    };
    return bundles;
}

const std::vector<std::string>& KnownCaFolders() {
    static const std::vector<std::string> folders = {
        "/etc/ssl/certs",                    // Debian, Ubuntu, Arch, openSUSE, Alpine, Gentoo, Void
        "/var/lib/ca-certificates/openssl",  // openSUSE, SLES
        "/etc/pki/tls/certs",                // Fedora, RHEL (hashed only where the admin ran c_rehash)
        "/var/cache/ca-certs/anchors",       // Clear Linux
    };
    return folders;
}

CaStore ChooseCaStore(const std::optional<std::string>& certFile, const std::optional<std::string>& certDir,
                      const std::vector<std::string>& bundles, const std::vector<std::string>& folders) {
    CaStore store;
    // An SSL_CERT_FILE that is set but unreadable is passed over silently, and the list is
    // searched as if it were unset.
    if (certFile && ReadableFile(*certFile)) {
        store.file = *certFile;
    } else {
        for (const std::string& bundle : bundles) {
            if (!ReadableFile(bundle)) continue;
            store.file = bundle;
            break;
        }
    }
    // A folder from the environment is kept beside a bundle, while the known folders are searched
    // only when no file was found. With a bundle present and no usable certDir, dir therefore
    // stays empty.
    if (certDir && Folder(*certDir)) {
        store.dir = *certDir;
    } else if (store.file.empty()) {
        for (const std::string& folder : folders) {
            if (!HoldsHashedCertificates(folder)) continue;
            store.dir = folder;
            break;
        }
    }
    return store;
}

CaStore SystemCaStore() {
    const platform::Environment& env = *platform::Os().env;
    return ChooseCaStore(env.Get("SSL_CERT_FILE"), env.Get("SSL_CERT_DIR"), KnownCaBundles(), KnownCaFolders());
}

std::string NoCaStoreLine(const CaStore& store, const std::vector<std::string>& tried) {
    if (!store.file.empty() || !store.dir.empty()) return {};
    std::string places;
    // Puts the separator before every place but the first: "a" and "b" give "a, b".
    for (const std::string& place : tried) places += (places.empty() ? "" : ", ") + place;
    return "No trusted CA store found (tried " + places + "); HTTPS servers cannot be verified.";
}

std::string MissingCaStoreLine() {
    CaStore store = SystemCaStore();
    std::vector<std::string> tried = {"SSL_CERT_FILE", "SSL_CERT_DIR"};
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    // The cainfo and capath fields exist only in version data of this age or newer, so the age is
    // tested before they are read. They are consulted, and listed as tried, only when the system
    // store came up empty.
    if (curl->age >= CURLVERSION_SEVENTH && store.file.empty() && store.dir.empty()) {
        if (curl->cainfo != nullptr && ReadableFile(curl->cainfo)) store.file = curl->cainfo;
        if (curl->capath != nullptr && Folder(curl->capath)) store.dir = curl->capath;
        for (const char* own : {curl->cainfo, curl->capath})
            if (own != nullptr) tried.emplace_back(own);
    }
    tried.insert(tried.end(), KnownCaBundles().begin(), KnownCaBundles().end());
    tried.insert(tried.end(), KnownCaFolders().begin(), KnownCaFolders().end());
    return NoCaStoreLine(store, tried);
}

}  // namespace transfer

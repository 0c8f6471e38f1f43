#pragma once
#include <optional>
#include <string>
#include <vector>

namespace transfer {

// Where TLS finds the system's trusted CAs. A libcurl built for one
// distribution knows that distribution's bundle; the release's own libcurl
// knows none, so the policy names it on every handle.
struct CaStore {
    std::string file;  // CURLOPT_CAINFO; empty: libcurl's default
    std::string dir;   // CURLOPT_CAPATH; empty: none
};

// The default bundle files of the mainstream distributions, most common
// first (the comment of each names who has it).
const std::vector<std::string>& KnownCaBundles();

// The distributions' folders of certificates under OpenSSL's hashed names,
// for systems that keep no bundle file.
const std::vector<std::string>& KnownCaFolders();

// SSL_CERT_FILE when it names a readable file, else the first readable
// bundle of the list. SSL_CERT_DIR when it names a folder; else, when no
// bundle was found, the first folder of the list holding a hashed
// certificate name ("5ad8a5d6.0"). They count for TLS only (package
// signatures have anchors of their own).
CaStore ChooseCaStore(const std::optional<std::string>& certFile, const std::optional<std::string>& certDir,
                      const std::vector<std::string>& bundles, const std::vector<std::string>& folders);

// ChooseCaStore for this process's environment and the known places.
CaStore SystemCaStore();

// Empty when the store names a file or a folder; else one line saying that
// no CA store was found, naming every place tried.
std::string NoCaStoreLine(const CaStore& store, const std::vector<std::string>& tried);

// NoCaStoreLine for this process: the system store, else the bundle or
// folder compiled into libcurl where it exists.
std::string MissingCaStoreLine();

}  // namespace transfer

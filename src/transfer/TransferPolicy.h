#pragma once
#include <curl/curl.h>

#include <optional>
#include <string>
#include <vector>

namespace transfer {

// The one transfer policy of every libcurl user (download engine, server
// queries, reporting library): HTTP and HTTPS only, for the request and for
// every redirect; TLS verification on; trusted CAs are the system store
// (SystemCaStore) plus the settings' CaFile, which means the same thing
// everywhere. With a libcurl older than 7.85 the protocols are set by the
// older bit-mask options. Redirect
// limits and time-outs stay with each caller. CURLE_OK, or the code of what
// could not be set (CURLE_SSL_CACERT_BADFILE for a CaFile without a
// certificate that loads), told in one log line; a caller never sends a
// request on a handle the policy failed on.
CURLcode ApplyTransferPolicy(CURL* curl);

// What one kind of request chooses for itself; the rest is the same for all.
struct RequestOptions {
    long maxRedirects = 5;     // 0: redirects are not followed
    long connectTimeoutS = 0;  // 0: libcurl's default
    long timeoutS = 0;         // 0: none, unless timeoutMs
    long timeoutMs = 0;
    bool http11 = false;       // pin HTTP/1.1
};

// The one request set-up: resets the handle, applies the policy, then the
// address, no signals, redirects and time limits. CURLE_OK or the policy's code.
CURLcode PrepareRequest(CURL* curl, const std::string& url, const RequestOptions& options);

// Where TLS finds the system's trusted CAs. A libcurl built for one
// distribution knows that distribution's bundle; the release's own libcurl
// knows none, so the policy names it on every handle.
struct CaStore {
    std::string file;  // CURLOPT_CAINFO; empty: libcurl's default
    std::string dir;   // CURLOPT_CAPATH; empty: none
};

// The bundles of the distributions, most common first: Debian, Ubuntu and
// Arch; Fedora and RHEL (two); openSUSE; Alpine.
const std::vector<std::string>& KnownCaBundles();

// SSL_CERT_FILE when it names a readable file, else the first readable
// bundle of the list; SSL_CERT_DIR when it names a folder. They count for
// TLS only (package signatures have anchors of their own).
CaStore ChooseCaStore(const std::optional<std::string>& certFile, const std::optional<std::string>& certDir,
                      const std::vector<std::string>& bundles);

// ChooseCaStore for this process's environment and KnownCaBundles().
CaStore SystemCaStore();

// The CAs a transfer trusts, in words for a TLS failure's cause: the system
// store's file and folder (or that none was found), CaFile and the brand's CAs.
std::string DescribeCaStore();

// curl_global_init, once per process; every handle's owner calls it first.
void GlobalInit();

// Percent-encoding of a query value (RFC 3986 unreserved kept), by libcurl.
std::string EscapeQueryValue(const std::string& text);

}  // namespace transfer

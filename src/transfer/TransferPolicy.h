#pragma once
#include <curl/curl.h>

#include <cstddef>
#include <optional>
#include <string>

#include "transfer/CaStore.h"

namespace transfer {

// The one transfer policy of every libcurl user (download engine, server
// queries, reporting library): HTTP and HTTPS only, for the request and for
// every redirect, and a request to an https address follows redirects to
// https addresses only; TLS verification on; trusted CAs are the system store
// (SystemCaStore) plus the settings' CaFile, which means the same thing
// everywhere. With a libcurl older than 7.85 the protocols are set by the
// older bit-mask options. CURLE_OK, or the code of what could not be set
// (CURLE_SSL_CACERT_BADFILE for a CaFile without a certificate that loads),
// told in one log line; a caller never sends a request on a handle the
// policy failed on. url: the address the request starts at.
CURLcode ApplyTransferPolicy(CURL* curl, const std::string& url);

// What a caller keeps of an answer when it keeps it in memory.
inline constexpr size_t kMaxAnswerBytes = 1024 * 1024;

// An answer's body in memory: at most cap bytes. A longer answer ends the
// transfer as it passes the cap (CURLE_WRITE_ERROR), with overflowed set, so
// an endless answer never fills the memory.
struct AnswerBuffer {
    std::string text;
    size_t cap = kMaxAnswerBytes;
    bool overflowed = false;
};

// Without a limit of the caller's, a request ends after this long.
inline constexpr long kDefaultTotalTimeoutMs = 60000;

// What one kind of request chooses for itself; the rest is the same for all.
struct RequestOptions {
    long maxRedirects = 5;     // 0: redirects are not followed
    long connectTimeoutS = 0;  // 0: libcurl's default
    // The whole request's limit; with neither, kDefaultTotalTimeoutMs: no
    // request runs without one.
    long timeoutS = 0;
    long timeoutMs = 0;
    bool http11 = false;  // pin HTTP/1.1
    // Where the body goes, capped; null: the caller sets a write function of
    // its own, which bounds what it keeps.
    AnswerBuffer* answer = nullptr;
};

// The one request set-up: resets the handle, applies the policy, then the
// address (with the desktop's proxy when no proxy variable is set), no
// signals, no content encodings (the body arrives as sent and
// nothing is inflated), redirects, time limits and the answer's cap.
// CURLE_OK or the policy's code. Callers add their headers and method, and
// never an encoding.
CURLcode PrepareRequest(CURL* curl, const std::string& url, const RequestOptions& options);

// True when url's scheme is https (any case).
bool IsHttpsUrl(const std::string& url);

// True when a libcurl result is a TLS failure (handshake, certificate, CA
// store or CRL), which a cause names as such.
bool IsTlsFailure(int curlCode);

// The CAs a transfer trusts, in words for a TLS failure's cause: the system
// store's file and folder (or that none was found), CaFile and the brand's CAs.
std::string DescribeCaStore();

// curl_global_init, once per process; every handle's owner calls it first.
void GlobalInit();

// Percent-encoding of a query value (RFC 3986 unreserved kept), by libcurl.
std::string EscapeQueryValue(const std::string& text);

}  // namespace transfer

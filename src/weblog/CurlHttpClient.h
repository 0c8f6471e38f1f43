#pragma once
#include <string>

namespace weblog {

// The library's POST client, on the one request set-up: no content
// encoding, an answer of at most transfer::kMaxAnswerBytes (a longer one
// fails the POST), 10 s to connect and 15 s for the whole request. One
// object serves one thread at a time.
class CurlHttpClient {
public:
    static constexpr long kConnectTimeoutS = 10;
    static constexpr long kTotalTimeoutS = 15;

    // POST body with one extra header line, on a fresh libcurl handle. Returns
    // the libcurl code (0 on success); the answer's status is kept.
    int Post(const std::string& url, const std::string& header, const std::string& body);
    // HTTP status of the last successful Post; 0 before one.
    long GetResponseCode() const { return responseCode_; }
    // Used by later transfers; empty: libcurl's own proxy rules.
    void SetProxy(const std::string& proxy) { proxy_ = proxy; }

private:
    std::string proxy_;
    long responseCode_ = 0;
};

// One libcurl global initialisation for the library, before its first handle.
void EnsureCurlReady();

}  // namespace weblog

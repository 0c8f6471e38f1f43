#include "transfer/TransferPolicy.h"

#include <mutex>
#include <string>

#include "log/Log.h"
#include "transfer/DesktopProxy.h"
#include "transfer/TrustStore.h"

namespace transfer {

namespace {

// HTTP and HTTPS for the request and every redirect. libcurl before 7.85
// (Ubuntu 22.04 has 7.81) does not know the text options and answers
// CURLE_UNKNOWN_OPTION; it takes the bit masks, deprecated since.
CURLcode SetProtocols(CURL* curl) {
    CURLcode rc = curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (rc == CURLE_OK) return curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (rc != CURLE_UNKNOWN_OPTION) return rc;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const long mask = CURLPROTO_HTTP | CURLPROTO_HTTPS;
    rc = curl_easy_setopt(curl, CURLOPT_PROTOCOLS, mask);
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, mask);
#pragma GCC diagnostic pop
    return rc;
}

// The policy's options; on failure what says which part was refused.
CURLcode SetPolicy(CURL* curl, std::string& what) {
    CURLcode rc = SetProtocols(curl);
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (rc != CURLE_OK) {
        what = "protocols or TLS verification";
        return rc;
    }
    TrustStore& trust = TrustStore::For(CurrentTrustKey());
    if (!trust.Fault().empty()) {
        what = trust.Fault();
        return CURLE_SSL_CACERT_BADFILE;
    }
    rc = trust.Apply(curl);
    if (rc != CURLE_OK) what = "the shared TLS store cannot be handed to libcurl";
    return rc;
}

}  // namespace

CURLcode ApplyTransferPolicy(CURL* curl) {
    std::string what;
    const CURLcode rc = SetPolicy(curl, what);
    if (rc != CURLE_OK)
        LOG(INFO) << " Transfer policy not applied, request not sent: " << what << " (" << curl_easy_strerror(rc)
                  << ", " << static_cast<int>(rc) << ")";
    return rc;
}

CURLcode PrepareRequest(CURL* curl, const std::string& url, const RequestOptions& options) {
    curl_easy_reset(curl);
    if (CURLcode rc = ApplyTransferPolicy(curl); rc != CURLE_OK) return rc;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    ApplyDesktopProxy(curl, url);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (options.maxRedirects > 0) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.maxRedirects);
    }
    if (options.connectTimeoutS > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutS);
    if (options.timeoutS > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.timeoutS);
    if (options.timeoutMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeoutMs);
    if (options.http11) curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    return CURLE_OK;
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl_easy_escape needs neither a handle nor curl_global_init.
std::string EscapeQueryValue(const std::string& text) {
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    if (!escaped) return {};
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

}  // namespace transfer

#include "transfer/TransferPolicy.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <mutex>
#include <set>
#include <string>

#include "config/Settings.h"
#include "log/Log.h"

namespace transfer {

namespace {

// libcurl keeps only a pointer to the callback's data, for as long as the
// handle lives: every CA path ever used stays here, at a stable address,
// never destroyed (transfers may still run while the process ends).
const std::string* StablePath(const std::string& path) {
    static auto* mutex = new std::mutex;
    static auto* paths = new std::set<std::string>;
    std::lock_guard<std::mutex> lock(*mutex);
    return &*paths->insert(path).first;
}

// Adds the CA file to the store libcurl has already filled from the system,
// so both are trusted.
CURLcode AddCaFile(CURL*, void* sslctx, void* user) {
    const auto* path = static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
    const bool loaded = store && X509_STORE_load_file(store, path->c_str()) == 1;
    ERR_clear_error();
    if (!loaded) LOG(INFO) << " Extra CA file not loaded: " << *path;
    return CURLE_OK;
}

}  // namespace

CURLcode ApplyTransferPolicy(CURL* curl) {
    CURLcode rc = curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (rc != CURLE_OK) return rc;
    const std::string caFile = config::Settings::Get(config::Settings::kCaFile);
    if (!caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, AddCaFile);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, StablePath(caFile));
    }
    return CURLE_OK;
}

CURLcode PrepareRequest(CURL* curl, const std::string& url, const RequestOptions& options) {
    curl_easy_reset(curl);
    if (CURLcode rc = ApplyTransferPolicy(curl); rc != CURLE_OK) return rc;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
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

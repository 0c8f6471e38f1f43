#include "transfer/TransferPolicy.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <mutex>
#include <set>
#include <string>

#include "config/Log.h"
#include "config/Settings.h"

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

}  // namespace transfer

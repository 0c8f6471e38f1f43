#include "transfer/TransferPolicy.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "config/Brand.h"
#include "config/Settings.h"
#include "log/Log.h"
#include "platform/Environment.h"
#include "platform/Os.h"

namespace transfer {

namespace {

// The CAs trusted besides the system's: a file the settings name and the
// maker's brand's, as PEM text.
struct ExtraCas {
    std::string file;
    std::string pem;
    bool operator<(const ExtraCas& o) const { return file != o.file ? file < o.file : pem < o.pem; }
};

// libcurl keeps only a pointer to the callback's data, for as long as the
// handle lives: every set ever used stays here, at a stable address, never
// destroyed (transfers may still run while the process ends).
const ExtraCas* Stable(const ExtraCas& cas) {
    static auto* mutex = new std::mutex;
    static auto* sets = new std::set<ExtraCas>;
    std::lock_guard<std::mutex> lock(*mutex);
    return &*sets->insert(cas).first;
}

// Adds every certificate of the PEM text; false when none loads.
bool AddPemCertificates(X509_STORE* store, const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio) return false;
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr);
    int added = 0;
    for (int i = 0; infos && i < sk_X509_INFO_num(infos); ++i) {
        X509_INFO* info = sk_X509_INFO_value(infos, i);
        if (info->x509 && X509_STORE_add_cert(store, info->x509) == 1) ++added;
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    ERR_clear_error();
    return added > 0;
}

// Adds the extra CAs to the store libcurl has already filled from the
// system, so all are trusted. CAs that no longer load stop the connection.
CURLcode AddExtraCas(CURL*, void* sslctx, void* user) {
    const auto* cas = static_cast<const ExtraCas*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
    bool loaded = store != nullptr;
    if (loaded && !cas->file.empty()) loaded = X509_STORE_load_file(store, cas->file.c_str()) == 1;
    if (loaded && !cas->pem.empty()) loaded = AddPemCertificates(store, cas->pem);
    ERR_clear_error();
    if (loaded) return CURLE_OK;
    LOG(INFO) << " Extra CA file not loaded, connection not made: " << (cas->file.empty() ? "the brand's CAs" : cas->file);
    return CURLE_SSL_CACERT_BADFILE;
}

// Whether the file holds a certificate OpenSSL can load.
bool CaFileLoads(const std::string& path) {
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    bool loaded = store && X509_STORE_load_file(store.get(), path.c_str()) == 1;
    if (loaded) {
        STACK_OF(X509)* certs = X509_STORE_get1_all_certs(store.get());
        loaded = certs && sk_X509_num(certs) > 0;
        sk_X509_pop_free(certs, X509_free);
    }
    ERR_clear_error();
    return loaded;
}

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

bool ReadableFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

bool Folder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The system's CAs; a store with neither leaves libcurl's default.
CURLcode SetSystemCas(CURL* curl) {
    const CaStore store = SystemCaStore();
    CURLcode rc = CURLE_OK;
    if (!store.file.empty()) rc = curl_easy_setopt(curl, CURLOPT_CAINFO, store.file.c_str());
    if (rc == CURLE_OK && !store.dir.empty()) rc = curl_easy_setopt(curl, CURLOPT_CAPATH, store.dir.c_str());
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
    rc = SetSystemCas(curl);
    if (rc != CURLE_OK) {
        what = "system CA store";
        return rc;
    }
    const std::string caFile = config::Settings::Get(config::Settings::kCaFile);
    const config::Brand* brand = config::ProgramBrand();
    const std::string brandCas = brand != nullptr ? brand->tlsCasPem : std::string();
    if (caFile.empty() && brandCas.empty()) return CURLE_OK;
    // A CA file that cannot be trusted as the settings ask is no reason to go
    // out without it: nothing is sent instead.
    if (!caFile.empty() && !CaFileLoads(caFile)) {
        what = "CA file " + caFile + " has no certificate that loads";
        return CURLE_SSL_CACERT_BADFILE;
    }
    rc = curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, AddExtraCas);
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, Stable({caFile, brandCas}));
    if (rc != CURLE_OK) what = "CA file " + caFile + " cannot be added to libcurl's TLS store";
    return rc;
}

}  // namespace

const std::vector<std::string>& KnownCaBundles() {
    static const std::vector<std::string> bundles = {
        "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch
        "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL
        "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // Fedora, RHEL
        "/etc/ssl/ca-bundle.pem",                             // openSUSE
        "/etc/ssl/cert.pem",                                  // Alpine
    };
    return bundles;
}

CaStore ChooseCaStore(const std::optional<std::string>& certFile, const std::optional<std::string>& certDir,
                      const std::vector<std::string>& bundles) {
    CaStore store;
    if (certFile && ReadableFile(*certFile)) {
        store.file = *certFile;
    } else {
        for (const std::string& bundle : bundles) {
            if (!ReadableFile(bundle)) continue;
            store.file = bundle;
            break;
        }
    }
    if (certDir && Folder(*certDir)) store.dir = *certDir;
    return store;
}

CaStore SystemCaStore() {
    const platform::Environment& env = *platform::Os().env;
    return ChooseCaStore(env.Get("SSL_CERT_FILE"), env.Get("SSL_CERT_DIR"), KnownCaBundles());
}

std::string DescribeCaStore() {
    const CaStore store = SystemCaStore();
    std::string text;
    if (store.file.empty() && store.dir.empty()) text = "no system CA store was found";
    else if (!store.file.empty()) text = "the system CAs of " + store.file;
    if (!store.dir.empty()) text += (store.file.empty() ? "the system CA folder " : " and the folder ") + store.dir;
    const std::string caFile = config::Settings::Get(config::Settings::kCaFile);
    if (!caFile.empty()) text += ", with CaFile " + caFile;
    const config::Brand* brand = config::ProgramBrand();
    if (brand != nullptr && !brand->tlsCasPem.empty()) text += ", with the brand's CAs";
    return text;
}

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

/*
 * Builds OpenSSL certificate stores and hands them to curl handles, so that CA files are parsed
 * once per distinct set of sources and not for every connection. A key gathers the chosen paths,
 * the brand's PEM text and stamps of the files; looking it up returns the existing store or builds
 * one. Applying a store sets a callback that installs it in new SSL contexts, and attaches a share
 * for TLS sessions and DNS answers. A store that could not be built as asked keeps its fault text
 * and refuses handles.
 */
#include "transfer/TrustStore.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <memory>
#include <tuple>

#include "config/Brand.h"
#include "config/Settings.h"
#include "transfer/CaStore.h"

namespace transfer {

namespace {

// Inode, size and modification time, so that a file replaced or rewritten under the same path
// gives a different key. Inode 12, 3400 bytes, 1700 seconds and 500 nanoseconds give
// "12:3400:1700.500;"; a missing file gives "-;".
std::string Stamp(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return "-;";
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) +
           "." + std::to_string(st.st_mtim.tv_nsec) + ";";
}

// Adds every certificate of the PEM text; false when none loads.
bool AddPemCertificates(X509_STORE* store, const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio) return false;
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr);
    int added = 0;
    for (int i = 0; infos && i < sk_X509_INFO_num(infos); ++i) {
        X509_INFO* info = sk_X509_INFO_value(infos, i);
        // PEM text may also hold keys or CRLs, whose entries have no x509 and are skipped. The
        // store takes its own reference to a certificate, so the list can be freed below.
        if (info->x509 && X509_STORE_add_cert(store, info->x509) == 1) ++added;
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    return added > 0;
}

// Whether the file holds a certificate OpenSSL can load.
bool FileHasCertificate(const std::string& path) {
    // Loads into a throwaway store and counts, because X509_STORE_load_file also succeeds for a
    // file that holds nothing but CRLs.
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> probe(X509_STORE_new(), X509_STORE_free);
    bool loaded = probe && X509_STORE_load_file(probe.get(), path.c_str()) == 1;
    if (loaded) {
        STACK_OF(X509)* certs = X509_STORE_get1_all_certs(probe.get());
        loaded = certs && sk_X509_num(certs) > 0;
        sk_X509_pop_free(certs, X509_free);
    }
    return loaded;
}

// Counts constructions, including those that end in a fault. It is atomic because Built reads it
// without the lock that For holds.
std::atomic<int> built{0};

}  // namespace

bool TrustKey::operator<(const TrustKey& o) const {
    // Every source has to take part: a field left out would let two different sets of CAs share
    // one store.
    return std::tie(systemFile, systemDir, caFile, brandPem, fileStamps) <
           std::tie(o.systemFile, o.systemDir, o.caFile, o.brandPem, o.fileStamps);
}

TrustKey CurrentTrustKey() {
    const CaStore system = SystemCaStore();
    TrustKey key;
    key.systemFile = system.file;
    key.systemDir = system.dir;
    key.caFile = config::Settings::Get(config::Settings::kCaFile);
    const config::Brand* brand = config::ProgramBrand();
    if (brand != nullptr) key.brandPem = brand->tlsCasPem;
    // The folder has no stamp, so a change inside it alone leads to no new store. OpenSSL looks up
    // the files of a hashed folder only when it needs them.
    key.fileStamps = Stamp(key.systemFile) + Stamp(key.caFile);
    return key;
}

TrustStore& TrustStore::For(const TrustKey& key) {
    // Neither the map nor its stores are ever freed, so a returned reference stays valid for
    // handles still using it, even after the key has changed or while static objects are destroyed
    // at exit.
    static auto* mutex = new std::mutex;
    static auto* stores = new std::map<TrustKey, TrustStore*>;
    std::lock_guard<std::mutex> lock(*mutex);
    auto it = stores->find(key);
    // Building happens under the lock, so two threads with the same key cannot build twice. A
    // faulty store is kept as well; a corrected CA file is tried again because its new stamp makes
    // a new key.
    if (it == stores->end()) it = stores->emplace(key, new TrustStore(key)).first;
    return *it->second;
}

int TrustStore::Built() { return built.load(); }

TrustStore::TrustStore(const TrustKey& key) {
    built.fetch_add(1);
    X509_STORE* store = X509_STORE_new();
    store_ = store;
    if (store == nullptr) {
        fault_ = "no memory for the TLS store";
        return;
    }
    // As libcurl sets its own store: a trusted intermediate may end a chain,
    // and trusted certificates are preferred while building it.
    X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
    if (key.systemFile.empty() && key.systemDir.empty()) {
        X509_STORE_set_default_paths(store);  // no bundle known here: OpenSSL's own places
    } else {
        // File and folder add to the same store. The first fault is the one kept, and later steps
        // do not overwrite it.
        if (!key.systemFile.empty() && X509_STORE_load_file(store, key.systemFile.c_str()) != 1)
            fault_ = "system CA file " + key.systemFile + " does not load";
        if (!key.systemDir.empty() && X509_STORE_load_path(store, key.systemDir.c_str()) != 1 && fault_.empty())
            fault_ = "system CA folder " + key.systemDir + " does not load";
    }
    // A CA file that cannot be trusted as the settings ask is no reason to go
    // out without it: nothing is sent instead.
    if (fault_.empty() && !key.caFile.empty() &&
        (!FileHasCertificate(key.caFile) || X509_STORE_load_file(store, key.caFile.c_str()) != 1))
        fault_ = "CA file " + key.caFile + " has no certificate that loads";
    if (fault_.empty() && !key.brandPem.empty() && !AddPemCertificates(store, key.brandPem))
        fault_ = "the brand's CAs do not load";
    // Failed loads leave entries in this thread's OpenSSL error queue, where a later TLS call
    // could take them for its own.
    ERR_clear_error();

    share_ = curl_share_init();
    if (share_ != nullptr) {
        // Handles on different threads use the share at once, so libcurl needs these callbacks;
        // the user data leads them to this object's mutexes. If no share could be created, Apply
        // leaves it out and requests still work.
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &TrustStore::Lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &TrustStore::Unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
}

void TrustStore::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    // One mutex for each kind of shared data, so DNS lookups do not wait for TLS sessions. The
    // access kind is ignored, which means that readers exclude each other too.
    static_cast<TrustStore*>(self)->locks_[data].lock();
}

void TrustStore::Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<TrustStore*>(self)->locks_[data].unlock();
}

CURLcode TrustStore::OnContext(CURL*, void* sslctx, void* self) {
    auto* trust = static_cast<TrustStore*>(self);
    // The set1 form takes a reference of its own, so freeing a context leaves the shared store
    // alive for the others.
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslctx), static_cast<X509_STORE*>(trust->store_));
    return CURLE_OK;
}

CURLcode TrustStore::Apply(CURL* curl) {
    if (!fault_.empty()) return CURLE_SSL_CACERT_BADFILE;
    // libcurl loads nothing itself: every context gets the shared store.
    CURLcode rc = curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    // A libcurl whose TLS library offers no context callback refuses this option, and the code
    // returned keeps the request from being sent with other CAs.
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &TrustStore::OnContext);
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, this);
    if (rc == CURLE_OK && share_ != nullptr) rc = curl_easy_setopt(curl, CURLOPT_SHARE, share_);
    return rc;
}

}  // namespace transfer

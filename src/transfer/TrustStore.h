#pragma once
#include <curl/curl.h>

#include <mutex>
#include <string>

namespace transfer {

// What TLS trusts, as one key: the system's bundle file and CA folder, the
// settings' CaFile and the brand's CAs. A file's identity (inode, size,
// modification time) is part of it, so a file replaced on disk makes a new
// store instead of the old one being kept.
struct TrustKey {
    std::string systemFile, systemDir, caFile, brandPem;
    std::string fileStamps;  // the three files' identities
    bool operator<(const TrustKey& o) const;
};

TrustKey CurrentTrustKey();

// One trust store per key for the whole process, built the first time a
// handle needs it and shared by every TLS connection of every handle
// (engine, queries, reporting): loading the system bundle costs tens of
// milliseconds of CPU, which every connection used to pay. With the store
// comes one libcurl share handle, so the TLS session of a host's first
// connection is resumed by the others; sessions are never shared between
// two keys, so a session made under one trust never skips another's check.
// Never destroyed: transfers may still run while the process ends.
class TrustStore {
public:
    // The store of key; made on first use. Thread-safe.
    static TrustStore& For(const TrustKey& key);

    // Empty when every part loaded, else what did not (for the log).
    const std::string& Fault() const { return fault_; }
    // Sets the handle's CA options, the callback that hands each TLS context
    // this store, and the share handle. CURLE_SSL_CACERT_BADFILE when the
    // store has a fault: nothing may be sent then.
    CURLcode Apply(CURL* curl);

    // How many stores were built so far (tests: one per key, not per handle).
    static int Built();

private:
    explicit TrustStore(const TrustKey& key);
    static CURLcode OnContext(CURL* curl, void* sslctx, void* self);
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void Unlock(CURL*, curl_lock_data data, void* self);

    void* store_ = nullptr;  // X509_STORE
    CURLSH* share_ = nullptr;
    std::mutex locks_[CURL_LOCK_DATA_LAST];
    std::string fault_;
};

}  // namespace transfer

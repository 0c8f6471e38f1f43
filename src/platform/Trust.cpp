#include "platform/Trust.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "config/Log.h"
#include "platform/Clock.h"
#include "platform/SignatureBlock.h"

namespace platform {

namespace {

std::string Format(const char* fmt, const std::string& arg) {
    int n = std::snprintf(nullptr, 0, fmt, arg.c_str());
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    std::snprintf(out.data(), out.size() + 1, fmt, arg.c_str());
    return out;
}

// A read-only mapping of a whole file.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size > 0) {
            size_ = static_cast<size_t>(st.st_size);
            void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) data_ = static_cast<const unsigned char*>(p);
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    const unsigned char* data() const { return data_; }
    size_t size() const { return data_ ? size_ : 0; }

private:
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
};

// A BIO that reads a memory region of any length (BIO_new_mem_buf stops at
// INT_MAX bytes).
struct Region {
    const unsigned char* data;
    size_t size;
    size_t pos;
};

int RegionRead(BIO* bio, char* out, int len) {
    auto* r = static_cast<Region*>(BIO_get_data(bio));
    if (len <= 0) return 0;
    size_t n = std::min(static_cast<size_t>(len), r->size - r->pos);
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
    return static_cast<int>(n);
}

long RegionCtrl(BIO* bio, int cmd, long, void*) {
    auto* r = static_cast<Region*>(BIO_get_data(bio));
    switch (cmd) {
        case BIO_CTRL_EOF:
            return r->pos >= r->size ? 1 : 0;
        case BIO_CTRL_RESET:
            r->pos = 0;
            return 1;
        case BIO_CTRL_FLUSH:
            return 1;
        default:
            return 0;
    }
}

BIO_METHOD* RegionMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "file region");
        BIO_meth_set_read(m, RegionRead);
        BIO_meth_set_ctrl(m, RegionCtrl);
        BIO_meth_set_create(m, [](BIO* b) {
            BIO_set_init(b, 1);
            return 1;
        });
        return m;
    }();
    return method;
}

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct CmsFree {
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct CtxFree {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct CertsFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
struct SignersFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }
};

std::string OpenSslError() {
    unsigned long e = ERR_peek_last_error();
    char buf[256] = {};
    if (e) ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

uint32_t MapChainError(int error) {
    switch (error) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return kTrustCertExpired;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_CERT_UNTRUSTED:
            return kTrustUntrustedRoot;
        case X509_V_ERR_CERT_REJECTED:
            return kTrustExplicitDistrust;
        case X509_V_ERR_INVALID_PURPOSE:
            return kTrustWrongUsage;
        default:
            return kTrustChaining;
    }
}

bool CodeSigningAllowed(X509* leaf) {
    const uint32_t flags = X509_get_extension_flags(leaf);
    if ((flags & EXFLAG_XKUSAGE) && !(X509_get_extended_key_usage(leaf) & XKU_CODE_SIGN)) return false;
    if ((flags & EXFLAG_KUSAGE) && !(X509_get_key_usage(leaf) & KU_DIGITAL_SIGNATURE)) return false;
    return true;
}

}  // namespace

std::string TrustMessage(uint32_t result, uint32_t lastError, const std::string& path) {
    switch (result) {
        case kTrustOk:
            return Format("The file \"%s\" is signed and the signature was verified.", path);
        case kTrustNoSignature:
            if (lastError == kTrustNoSignature || lastError == kTrustSubjectFormUnknown ||
                lastError == kTrustProviderUnknown)
                return Format("The file \"%s\" is not signed.", path);
            return Format("An unknown error occurred trying to verify the signature of the \"%s\" file.", path);
        case kTrustExplicitDistrust:
            return "The signature is present, but specifically disallowed.";
        case kTrustSubjectNotTrusted:
            return "The signature is present, but not trusted.";
        case kTrustSecuritySettings:
            return "CRYPT_E_SECURITY_SETTINGS - The hash representing the subject or the publisher wasn't explicitly "
                   "trusted by the admin and admin policy has disabled user trust. No signature, publisher or "
                   "timestamp errors.";
        default: {
            char buf[40];
            std::snprintf(buf, sizeof buf, "Error is: 0x%x.", result);
            return buf;
        }
    }
}

OpenSslTrust::OpenSslTrust(Clock& clock, std::string systemCaFile, std::string systemCaDir)
    : clock_(clock), systemCaFile_(std::move(systemCaFile)), systemCaDir_(std::move(systemCaDir)) {}

TrustVerdict OpenSslTrust::VerifyEmbeddedSignature(const std::string& path, const std::string& extraCaFile) {
    std::string detail;
    TrustVerdict v = Check(path, extraCaFile, detail);
    ERR_clear_error();
    v.message = TrustMessage(v.result, v.lastError, path);
    LOG(INFO) << " VerifyEmbeddedSignature result is " << static_cast<int32_t>(v.result) << ", " << v.message;
    if (!v.ok() && !detail.empty()) LOG(INFO) << " VerifyEmbeddedSignature detail: " << detail;
    return v;
}

TrustVerdict OpenSslTrust::Check(const std::string& path, const std::string& extraCaFile, std::string& detail) {
    TrustVerdict v;
    ERR_clear_error();
    int readError = 0;
    auto block = FindSignatureBlock(path, &readError);
    if (readError != 0) {
        v.result = kTrustFileNotFound;
        detail = std::strerror(readError);
        return v;
    }
    if (!block) {
        v.result = kTrustNoSignature;
        v.lastError = kTrustNoSignature;
        return v;
    }
    MappedFile file(path);
    if (file.size() < block->signatureOffset + block->signatureSize) {
        v.result = kTrustFileNotFound;
        detail = "the file changed while it was read";
        return v;
    }

    const unsigned char* der = file.data() + block->signatureOffset;
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(d2i_CMS_ContentInfo(nullptr, &der, block->signatureSize));
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        v.result = kTrustNoSignature;
        v.lastError = kTrustAsnBadTag;
        detail = cms ? "not a signed-data structure" : OpenSslError();
        return v;
    }

    // The signature over the content first: a changed file fails here.
    Region region{file.data(), static_cast<size_t>(block->contentSize), 0};
    std::unique_ptr<BIO, BioFree> content(BIO_new(RegionMethod()));
    BIO_set_data(content.get(), &region);
    if (CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
        detail = OpenSslError();
        unsigned long e = ERR_peek_last_error();
        v.result = ERR_GET_REASON(e) == CMS_R_SIGNER_CERTIFICATE_NOT_FOUND ? kTrustNoSignerCert : kTrustBadDigest;
        return v;
    }
    std::unique_ptr<STACK_OF(X509), SignersFree> signers(CMS_get0_signers(cms.get()));
    if (!signers || sk_X509_num(signers.get()) < 1) {
        v.result = kTrustNoSignerCert;
        return v;
    }
    X509* leaf = sk_X509_value(signers.get(), 0);

    // Then the signer's chain to a trusted CA, at the clock's time.
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    if (systemCaFile_.empty() && systemCaDir_.empty()) {
        X509_STORE_set_default_paths(store.get());
    } else {
        X509_STORE_load_locations(store.get(), systemCaFile_.empty() ? nullptr : systemCaFile_.c_str(),
                                  systemCaDir_.empty() ? nullptr : systemCaDir_.c_str());
    }
    if (!extraCaFile.empty() && X509_STORE_load_file(store.get(), extraCaFile.c_str()) != 1)
        LOG(INFO) << " VerifyEmbeddedSignature cannot read the CA file " << extraCaFile;
    ERR_clear_error();
    std::unique_ptr<STACK_OF(X509), CertsFree> certs(CMS_get1_certs(cms.get()));
    std::unique_ptr<X509_STORE_CTX, CtxFree> ctx(X509_STORE_CTX_new());
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf, certs.get()) != 1) {
        v.result = kTrustChaining;
        detail = OpenSslError();
        return v;
    }
    X509_STORE_CTX_set_time(ctx.get(), 0, std::chrono::system_clock::to_time_t(clock_.WallNow()));
    if (X509_verify_cert(ctx.get()) != 1) {
        int error = X509_STORE_CTX_get_error(ctx.get());
        detail = X509_verify_cert_error_string(error);
        v.result = MapChainError(error);
        return v;
    }
    if (!CodeSigningAllowed(leaf)) {
        v.result = kTrustWrongUsage;
        detail = "the signer's certificate is not for code signing";
        return v;
    }
    v.result = kTrustOk;
    return v;
}

}  // namespace platform

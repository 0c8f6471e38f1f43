#include "platform/Trust.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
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
#include <vector>

#include "log/Log.h"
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

// A read-only mapping of a whole regular file, taken through one open so the
// trailer and the signed bytes come from the same file. error: errno, or 0.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            error_ = errno;
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            error_ = errno;
        } else if (!S_ISREG(st.st_mode)) {
            error_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        } else if (st.st_size > 0) {
            size_ = static_cast<size_t>(st.st_size);
            void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) data_ = static_cast<const unsigned char*>(p);
            else error_ = errno;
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
    int error() const { return error_; }

private:
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
    int error_ = 0;
};

// A BIO that reads a mapped file region of any length (BIO_new_mem_buf
// stops at INT_MAX bytes). data is the start of the mapping.
struct Region {
    const unsigned char* data;
    size_t size;
    size_t pos;
    size_t released = 0;  // pages before this were handed back
};

// Read once, the pages go back to the kernel as the digest passes them, so
// checking a package of any size adds only a little to the resident memory.
void ReleaseReadPages(Region& r) {
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    constexpr size_t kStep = size_t{1} << 20;
    const size_t upTo = r.pos / page * page;
    if (upTo <= r.released || (upTo < r.released + kStep && r.pos < r.size)) return;
    ::madvise(const_cast<unsigned char*>(r.data) + r.released, upTo - r.released, MADV_DONTNEED);
    r.released = upTo;
}

int RegionRead(BIO* bio, char* out, int len) {
    auto* r = static_cast<Region*>(BIO_get_data(bio));
    if (len <= 0) return 0;
    size_t n = std::min(static_cast<size_t>(len), r->size - r->pos);
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
    ReleaseReadPages(*r);
    return static_cast<int>(n);
}

long RegionCtrl(BIO* bio, int cmd, long, void*) {
    auto* r = static_cast<Region*>(BIO_get_data(bio));
    switch (cmd) {
        case BIO_CTRL_EOF: return r->pos >= r->size ? 1 : 0;
        case BIO_CTRL_RESET: r->pos = 0; return 1;
        case BIO_CTRL_FLUSH: return 1;
        default: return 0;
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
struct CrlsFree {
    void operator()(STACK_OF(X509_INFO) * s) const { sk_X509_INFO_pop_free(s, X509_INFO_free); }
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
        case X509_V_ERR_CERT_NOT_YET_VALID: return kTrustCertExpired;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_CERT_UNTRUSTED: return kTrustUntrustedRoot;
        case X509_V_ERR_CERT_REJECTED: return kTrustExplicitDistrust;
        case X509_V_ERR_INVALID_PURPOSE: return kTrustWrongUsage;
        case X509_V_ERR_CERT_REVOKED: return kTrustRevoked;
        default: return kTrustChaining;
    }
}

#ifdef X509_PURPOSE_CODE_SIGN
int CodeSignPurpose() { return X509_PURPOSE_CODE_SIGN; }
#else
// OpenSSL before 3.2 has no code-signing purpose; this is its rule: the
// signer needs the codeSigning extended usage (an absent extension does not
// do), and digitalSignature when it names key usages.
int CheckCodeSign(const X509_PURPOSE*, const X509* cert, int ca) {
    X509* x = const_cast<X509*>(cert);
    if (ca) return X509_check_ca(x) != 0;
    const uint32_t flags = X509_get_extension_flags(x);
    if (!(flags & EXFLAG_XKUSAGE) || !(X509_get_extended_key_usage(x) & XKU_CODE_SIGN)) return 0;
    if ((flags & EXFLAG_KUSAGE) && !(X509_get_key_usage(x) & KU_DIGITAL_SIGNATURE)) return 0;
    return 1;
}

int CodeSignPurpose() {
    static const int id = [] {
        constexpr int kId = X509_PURPOSE_MAX + 100;
        X509_PURPOSE_add(kId, X509_TRUST_OBJECT_SIGN, 0, CheckCodeSign, "Code signing", "oi-codesign", nullptr);
        return kId;
    }();
    return id;
}
#endif

// What the chain check passed over without failing, told in the log once
// the check is done (the callback runs inside OpenSSL's verification).
struct ChainNotes {
    std::vector<const X509_CRL*> outOfDateCrls;
};

// What an OpenSSL print function writes, as text.
template <class Print>
std::string Printed(Print print) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || print(bio.get()) <= 0) return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(std::max(size, 0L)));
}

// A missing CRL is no failure: only the anchors that come with one are
// checked for revocation. Nor is a CRL past its next update: a compiled-in
// CRL ages with the program, and refusing every package then would stop all
// installs. The certificates it lists stay revoked (a revocation is never
// taken back), so an old CRL still refuses what it knew of.
int OnChainError(int ok, X509_STORE_CTX* ctx) {
    if (ok) return ok;
    switch (X509_STORE_CTX_get_error(ctx)) {
        case X509_V_ERR_UNABLE_TO_GET_CRL: return 1;
        case X509_V_ERR_CRL_HAS_EXPIRED: {
            auto* notes = static_cast<ChainNotes*>(X509_STORE_CTX_get_app_data(ctx));
            const X509_CRL* crl = X509_STORE_CTX_get0_current_crl(ctx);
            if (notes && crl &&
                std::find(notes->outOfDateCrls.begin(), notes->outOfDateCrls.end(), crl) == notes->outOfDateCrls.end())
                notes->outOfDateCrls.push_back(crl);
            return 1;
        }
        default: return ok;
    }
}

// Adds every certificate and CRL of a PEM text; the number added.
int AddPem(X509_STORE* store, const std::string& pem) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    std::unique_ptr<STACK_OF(X509_INFO), CrlsFree> items(
        bio ? PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    int added = 0;
    for (int i = 0; items && i < sk_X509_INFO_num(items.get()); ++i) {
        X509_INFO* item = sk_X509_INFO_value(items.get(), i);
        if (item->x509 && X509_STORE_add_cert(store, item->x509) == 1) ++added;
        if (item->crl && X509_STORE_add_crl(store, item->crl) == 1) ++added;
    }
    ERR_clear_error();
    return added;
}

bool ReadText(const std::string& path, std::string& text) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_file(path.c_str(), "rb"));
    if (!bio) return false;
    char buf[4096];
    int n;
    text.clear();
    while ((n = BIO_read(bio.get(), buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return true;
}

// The pinned anchors, then the settings' anchor file and the CRL beside it.
std::unique_ptr<X509_STORE, StoreFree> MakeStore(const std::string& anchorsPem, const std::string& signerCaFile) {
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    if (!store) return store;
    AddPem(store.get(), anchorsPem);
    if (!signerCaFile.empty()) {
        std::string pem;
        if (!ReadText(signerCaFile, pem) || AddPem(store.get(), pem) == 0)
            LOG(INFO) << " VerifyEmbeddedSignature cannot read the CA file " << signerCaFile;
        if (ReadText(CrlBeside(signerCaFile), pem) && AddPem(store.get(), pem) == 0)
            LOG(INFO) << " VerifyEmbeddedSignature cannot read the CRL " << CrlBeside(signerCaFile);
    }
    ERR_clear_error();
    return store;
}

}  // namespace

std::string TrustMessage(uint32_t result, uint32_t lastError, const std::string& path) {
    switch (result) {
        case kTrustOk: return Format("The file \"%s\" is signed and the signature was verified.", path);
        case kTrustNoSignature:
            if (lastError == kTrustNoSignature || lastError == kTrustSubjectFormUnknown ||
                lastError == kTrustProviderUnknown)
                return Format("The file \"%s\" is not signed.", path);
            return Format("An unknown error occurred trying to verify the signature of the \"%s\" file.", path);
        case kTrustExplicitDistrust: return "The signature is present, but specifically disallowed.";
        case kTrustSubjectNotTrusted: return "The signature is present, but not trusted.";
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

std::string CrlBeside(const std::string& anchorFile) {
    const size_t slash = anchorFile.rfind('/');
    const size_t dot = anchorFile.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? anchorFile.substr(0, dot) : anchorFile) + ".crl";
}

std::string OpenSslTrust::BuiltInAnchorsAndCrl() {
    return std::string(BuiltInSignerAnchors()) + "\n" + BuiltInSignerCrl();
}

OpenSslTrust::OpenSslTrust(Clock& clock, std::string anchorsPem) : clock_(clock), anchorsPem_(std::move(anchorsPem)) {
    CodeSignPurpose();  // registered before any thread verifies
}

TrustVerdict OpenSslTrust::VerifyEmbeddedSignature(const std::string& path, const std::string& signerCaFile) {
    std::string detail;
    TrustVerdict v = Check(path, signerCaFile, detail);
    ERR_clear_error();
    v.message = TrustMessage(v.result, v.lastError, path);
    LOG(INFO) << " VerifyEmbeddedSignature result is " << static_cast<int32_t>(v.result) << ", " << v.message;
    if (!v.ok() && !detail.empty()) LOG(INFO) << " VerifyEmbeddedSignature detail: " << detail;
    return v;
}

TrustVerdict OpenSslTrust::Check(const std::string& path, const std::string& signerCaFile, std::string& detail) {
    TrustVerdict v;
    ERR_clear_error();
    MappedFile file(path);
    if (file.error() != 0) {
        v.result = kTrustFileNotFound;
        detail = std::strerror(file.error());
        return v;
    }
    auto block = FindSignatureBlockIn(file.data(), file.size());
    if (!block) {
        v.result = kTrustNoSignature;
        v.lastError = kTrustNoSignature;
        return v;
    }

    // The signature must fill its declared length exactly: bytes after it
    // would be covered by nothing.
    const unsigned char* der = file.data() + block->signatureOffset;
    const unsigned char* const derEnd = der + block->signatureSize;
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(d2i_CMS_ContentInfo(nullptr, &der, block->signatureSize));
    if (!cms || der != derEnd || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        v.result = kTrustNoSignature;
        v.lastError = kTrustAsnBadTag;
        detail = !cms ? OpenSslError() : der != derEnd ? "bytes after the signature" : "not a signed-data structure";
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

    // Then the signer's chain to a pinned CA, for code signing, at the clock's time.
    auto store = MakeStore(anchorsPem_, signerCaFile);
    std::unique_ptr<STACK_OF(X509), CertsFree> certs(CMS_get1_certs(cms.get()));
    std::unique_ptr<X509_STORE_CTX, CtxFree> ctx(X509_STORE_CTX_new());
    if (!store || !ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf, certs.get()) != 1) {
        v.result = kTrustChaining;
        detail = OpenSslError();
        return v;
    }
    X509_STORE_CTX_set_purpose(ctx.get(), CodeSignPurpose());
    // Every certificate of the chain, not only the signer, is checked against
    // its issuer's CRL when we have one: a revoked intermediate CA refuses
    // everything it issued.
    X509_STORE_CTX_set_flags(ctx.get(), X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    ChainNotes notes;
    X509_STORE_CTX_set_app_data(ctx.get(), &notes);
    X509_STORE_CTX_set_verify_cb(ctx.get(), OnChainError);
    X509_STORE_CTX_set_time(ctx.get(), 0, std::chrono::system_clock::to_time_t(clock_.WallNow()));
    const int verified = X509_verify_cert(ctx.get());
    for (const X509_CRL* crl : notes.outOfDateCrls) {
        const std::string issuer =
            Printed([crl](BIO* b) { return X509_NAME_print_ex(b, X509_CRL_get_issuer(crl), 0, XN_FLAG_RFC2253); });
        const std::string nextUpdate =
            Printed([crl](BIO* b) { return ASN1_TIME_print(b, X509_CRL_get0_nextUpdate(crl)); });
        LOG(INFO) << " VerifyEmbeddedSignature CRL out of date, later revocations unknown"
                  << " (what it lists stays revoked): " << issuer << ", next update " << nextUpdate;
    }
    if (verified != 1) {
        int error = X509_STORE_CTX_get_error(ctx.get());
        detail = X509_verify_cert_error_string(error);
        v.result = MapChainError(error);
        return v;
    }
    v.result = kTrustOk;
    return v;
}

}  // namespace platform

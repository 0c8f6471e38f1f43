#include "support/SigningChain.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/SignatureBlock.h"

namespace testpki {
namespace {

constexpr long kDay = 24 * 3600;

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* x) const { X509_free(x); }
};
struct CrlFree {
    void operator()(X509_CRL* c) const { X509_CRL_free(c); }
};
struct TimeFree {
    void operator()(ASN1_TIME* t) const { ASN1_TIME_free(t); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct CmsFree {
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
struct CertsFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void Check(bool ok, const std::string& what) {
    if (ok) return;
    char buf[256] = {};
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    throw std::runtime_error("signing chain: " + what + " failed " + buf);
}

Key MakeKey() {
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A CA (self-signed when issuer is null) or a code-signing certificate,
// valid from a day ago for a year.
Cert MakeCert(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey, bool ca) {
    Cert cert(X509_new());
    Check(cert != nullptr, "X509_new");
    X509* x = cert.get();
    X509_set_version(x, 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(x), -kDay);
    X509_gmtime_adj(X509_getm_notAfter(x), 365 * kDay);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Corvalight Test"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    AddExt(x, issuer, NID_subject_key_identifier, "hash");
    if (issuer) AddExt(x, issuer, NID_authority_key_identifier, "keyid:always");
    if (ca) {
        AddExt(x, issuer, NID_basic_constraints, "critical,CA:TRUE");
        AddExt(x, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExt(x, issuer, NID_basic_constraints, "critical,CA:FALSE");
        AddExt(x, issuer, NID_key_usage, "critical,digitalSignature");
        AddExt(x, issuer, NID_ext_key_usage, "codeSigning");
    }
    Check(X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "certificate signing");
    return cert;
}

void WriteCerts(const std::vector<X509*>& certs, const std::string& path) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_file(path.c_str(), "w"));
    Check(bio != nullptr, "opening " + path);
    for (X509* cert : certs) Check(PEM_write_bio_X509(bio.get(), cert) == 1, "writing " + path);
}

void WriteKey(EVP_PKEY* key, const std::string& path) {
    {
        std::unique_ptr<BIO, BioFree> bio(BIO_new_file(path.c_str(), "w"));
        Check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
              "writing " + path);
    }
    ::chmod(path.c_str(), 0600);
}

// A CRL of ca issued at lastUpdate, due again at nextUpdate (seconds from
// now), listing the certificates in revoked.
void WriteCrl(X509* ca, EVP_PKEY* caKey, const std::vector<X509*>& revoked, long lastUpdate, long nextUpdate,
              const std::string& path) {
    std::unique_ptr<X509_CRL, CrlFree> crl(X509_CRL_new());
    Check(crl != nullptr, "X509_CRL_new");
    X509_CRL_set_version(crl.get(), 1);
    X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(ca));
    std::unique_ptr<ASN1_TIME, TimeFree> last(X509_gmtime_adj(nullptr, lastUpdate));
    std::unique_ptr<ASN1_TIME, TimeFree> next(X509_gmtime_adj(nullptr, nextUpdate));
    X509_CRL_set1_lastUpdate(crl.get(), last.get());
    X509_CRL_set1_nextUpdate(crl.get(), next.get());
    for (X509* cert : revoked) {
        X509_REVOKED* entry = X509_REVOKED_new();
        X509_REVOKED_set_serialNumber(entry, X509_get_serialNumber(cert));
        X509_REVOKED_set_revocationDate(entry, last.get());
        X509_CRL_add0_revoked(crl.get(), entry);
    }
    X509_CRL_sort(crl.get());
    Check(X509_CRL_sign(crl.get(), caKey, EVP_sha256()) > 0, "CRL signing");
    std::unique_ptr<BIO, BioFree> out(BIO_new_file(path.c_str(), "w"));
    Check(out && PEM_write_bio_X509_CRL(out.get(), crl.get()) == 1, "writing " + path);
}

// A code-signing certificate issued by issuer, written with its key and the
// CAs between it and the anchor.
ChainSigner Issue(const std::string& dir, const std::string& stem, X509* issuer, EVP_PKEY* issuerKey,
                  const std::vector<X509*>& chain, Cert* issued = nullptr) {
    Key key = MakeKey();
    Cert cert = MakeCert(key.get(), "Corvalight Test " + stem, issuer, issuerKey, false);
    ChainSigner signer{dir + "/" + stem + ".pem", dir + "/" + stem + ".key", {}};
    WriteCerts({cert.get()}, signer.certFile);
    WriteKey(key.get(), signer.keyFile);
    if (!chain.empty()) {
        signer.chainFile = dir + "/" + stem + "-chain.pem";
        WriteCerts(chain, signer.chainFile);
    }
    if (issued) *issued = std::move(cert);
    return signer;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("signing chain: cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

SigningChains MakeSigningChains(const std::string& dir) {
    std::filesystem::create_directories(dir);
    SigningChains pki;

    Key rootKey = MakeKey();
    Cert root = MakeCert(rootKey.get(), "Corvalight Test Root CA", nullptr, nullptr, true);
    Key goodKey = MakeKey();
    Cert good = MakeCert(goodKey.get(), "Corvalight Test Intermediate CA", root.get(), rootKey.get(), true);
    Key revokedKey = MakeKey();
    Cert revoked = MakeCert(revokedKey.get(), "Corvalight Revoked Intermediate CA", root.get(), rootKey.get(), true);
    pki.rootCaFile = dir + "/root.pem";
    pki.rootCrlFile = dir + "/root.crl";
    WriteCerts({root.get()}, pki.rootCaFile);
    WriteCrl(root.get(), rootKey.get(), {revoked.get()}, -kDay, 30 * kDay, pki.rootCrlFile);
    pki.viaIntermediate = Issue(dir, "via-intermediate", good.get(), goodKey.get(), {good.get()});
    pki.viaRevokedIntermediate =
        Issue(dir, "via-revoked-intermediate", revoked.get(), revokedKey.get(), {revoked.get()});

    Key staleKey = MakeKey();
    Cert stale = MakeCert(staleKey.get(), "Corvalight Test Stale CRL CA", nullptr, nullptr, true);
    pki.staleCaFile = dir + "/stale.pem";
    pki.staleCrlFile = dir + "/stale.crl";
    WriteCerts({stale.get()}, pki.staleCaFile);
    pki.staleSigner = Issue(dir, "stale-signer", stale.get(), staleKey.get(), {});
    Cert listed;
    pki.staleRevokedSigner = Issue(dir, "stale-revoked-signer", stale.get(), staleKey.get(), {}, &listed);
    WriteCrl(stale.get(), staleKey.get(), {listed.get()}, -2 * kDay, -kDay, pki.staleCrlFile);
    return pki;
}

void SignWithChain(const std::string& path, const ChainSigner& signer) {
    const auto size = platform::UnsignedContentSize(path);
    if (!size) throw std::runtime_error("signing chain: cannot read " + path);
    std::string content = ReadWholeFile(path);
    content.resize(*size);

    std::unique_ptr<BIO, BioFree> certBio(BIO_new_file(signer.certFile.c_str(), "r"));
    Cert cert(certBio ? PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr) : nullptr);
    Check(cert != nullptr, "reading " + signer.certFile);
    std::unique_ptr<BIO, BioFree> keyBio(BIO_new_file(signer.keyFile.c_str(), "r"));
    Key key(keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr) : nullptr);
    Check(key != nullptr, "reading " + signer.keyFile);
    std::unique_ptr<STACK_OF(X509), CertsFree> chain(sk_X509_new_null());
    if (!signer.chainFile.empty()) {
        std::unique_ptr<BIO, BioFree> chainBio(BIO_new_file(signer.chainFile.c_str(), "r"));
        Check(chainBio != nullptr, "reading " + signer.chainFile);
        while (X509* ca = PEM_read_bio_X509(chainBio.get(), nullptr, nullptr, nullptr)) sk_X509_push(chain.get(), ca);
        ERR_clear_error();  // the end of the file
    }

    if (content.size() > 0x7FFFFFFF) throw std::runtime_error("signing chain: file too large to sign: " + path);
    std::unique_ptr<BIO, BioFree> data(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
        CMS_sign(cert.get(), key.get(), chain.get(), data.get(), CMS_BINARY | CMS_DETACHED | CMS_NOSMIMECAP));
    Check(cms != nullptr, "CMS_sign");
    std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
    Check(i2d_CMS_bio(out.get(), cms.get()) == 1, "encoding the signature");
    char* der = nullptr;
    const long derSize = BIO_get_mem_data(out.get(), &der);
    content.append(der, static_cast<size_t>(derSize));
    content += platform::MakeSignatureTrailer(static_cast<uint32_t>(derSize));
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!file) throw std::runtime_error("signing chain: cannot write " + path);
}

}  // namespace testpki

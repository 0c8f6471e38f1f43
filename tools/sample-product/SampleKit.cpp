#include "SampleKit.h"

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
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/SignatureBlock.h"

namespace sample {
namespace fs = std::filesystem;

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* x) const { X509_free(x); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct CmsFree {
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

[[noreturn]] void Fail(const std::string& what) {
    char buf[256] = {};
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    throw std::runtime_error("sample kit: " + what + " failed " + buf);
}

void Check(bool ok, const std::string& what) {
    if (!ok) Fail(what);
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

enum class Kind { Ca, CodeSigning, ServerOnly, NoUsage };

// issuer null: self-signed. Validity in seconds relative to now.
Cert MakeCert(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey, Kind kind,
              long notBefore, long notAfter) {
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
    X509_gmtime_adj(X509_getm_notBefore(x), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(x), notAfter);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Corvalight Test"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    AddExt(x, issuer, NID_subject_key_identifier, "hash");
    if (issuer) AddExt(x, issuer, NID_authority_key_identifier, "keyid:always");
    switch (kind) {
        case Kind::Ca:
            AddExt(x, issuer, NID_basic_constraints, "critical,CA:TRUE");
            AddExt(x, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
            break;
        case Kind::CodeSigning:
            AddExt(x, issuer, NID_basic_constraints, "critical,CA:FALSE");
            AddExt(x, issuer, NID_key_usage, "critical,digitalSignature");
            AddExt(x, issuer, NID_ext_key_usage, "codeSigning");
            break;
        case Kind::NoUsage:
            AddExt(x, issuer, NID_basic_constraints, "critical,CA:FALSE");
            AddExt(x, issuer, NID_key_usage, "critical,digitalSignature");
            break;
        case Kind::ServerOnly:
            AddExt(x, issuer, NID_basic_constraints, "critical,CA:FALSE");
            AddExt(x, issuer, NID_key_usage, "critical,digitalSignature");
            AddExt(x, issuer, NID_ext_key_usage, "serverAuth");
            break;
    }
    Check(X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "certificate signing");
    return cert;
}

void WriteCert(X509* cert, const std::string& path) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_file(path.c_str(), "w"));
    Check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "writing " + path);
}

void WriteKey(EVP_PKEY* key, const std::string& path) {
    {
        std::unique_ptr<BIO, BioFree> bio(BIO_new_file(path.c_str(), "w"));
        Check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
              "writing " + path);
    }
    ::chmod(path.c_str(), 0600);
}

// A CRL of ca, valid as long as the CA, listing the certificates in revoked.
void WriteCrl(X509* ca, EVP_PKEY* caKey, const std::vector<std::string>& revoked, const std::string& path) {
    constexpr long kDay = 24 * 3600;
    std::unique_ptr<X509_CRL, void (*)(X509_CRL*)> crl(X509_CRL_new(), X509_CRL_free);
    Check(crl != nullptr, "X509_CRL_new");
    X509_CRL_set_version(crl.get(), 1);
    X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(ca));
    std::unique_ptr<ASN1_TIME, void (*)(ASN1_TIME*)> now(X509_gmtime_adj(nullptr, -kDay), ASN1_TIME_free);
    std::unique_ptr<ASN1_TIME, void (*)(ASN1_TIME*)> next(X509_gmtime_adj(nullptr, 3650 * kDay), ASN1_TIME_free);
    X509_CRL_set1_lastUpdate(crl.get(), now.get());
    X509_CRL_set1_nextUpdate(crl.get(), next.get());
    for (const std::string& certFile : revoked) {
        std::unique_ptr<BIO, BioFree> in(BIO_new_file(certFile.c_str(), "r"));
        Cert cert(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
        Check(cert != nullptr, "reading " + certFile);
        X509_REVOKED* entry = X509_REVOKED_new();
        X509_REVOKED_set_serialNumber(entry, X509_get_serialNumber(cert.get()));
        X509_REVOKED_set_revocationDate(entry, now.get());
        X509_CRL_add0_revoked(crl.get(), entry);
    }
    X509_CRL_sort(crl.get());
    Check(X509_CRL_sign(crl.get(), caKey, EVP_sha256()) > 0, "CRL signing");
    std::unique_ptr<BIO, BioFree> out(BIO_new_file(path.c_str(), "w"));
    Check(out && PEM_write_bio_X509_CRL(out.get(), crl.get()) == 1, "writing " + path);
}

SigningIdentity Issue(const std::string& dir, const std::string& stem, const std::string& cn, X509* ca, EVP_PKEY* caKey,
                      Kind kind, long notBefore, long notAfter) {
    Key key = MakeKey();
    Cert cert = MakeCert(key.get(), cn, ca, caKey, kind, notBefore, notAfter);
    SigningIdentity id{dir + "/" + stem + ".pem", dir + "/" + stem + ".key"};
    WriteCert(cert.get(), id.certFile);
    WriteKey(key.get(), id.keyFile);
    return id;
}

void WriteWholeFile(const std::string& path, const std::string& data, mode_t mode) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out) throw std::runtime_error("sample kit: cannot write " + tmp);
    }
    ::chmod(tmp.c_str(), mode);
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) throw std::runtime_error("sample kit: cannot write " + path);
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("sample kit: cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

CodeSigningPki MakeCodeSigningPki(const std::string& dir) {
    fs::create_directories(dir);
    constexpr long kDay = 24 * 3600;
    CodeSigningPki pki;
    Key caKey = MakeKey();
    Cert ca = MakeCert(caKey.get(), "Corvalight Test Code Signing CA", nullptr, nullptr, Kind::Ca, -kDay, 3650 * kDay);
    pki.caCertFile = dir + "/ca.pem";
    WriteCert(ca.get(), pki.caCertFile);
    pki.signer = Issue(dir, "signer", "Corvalight Test Publisher", ca.get(), caKey.get(), Kind::CodeSigning, -kDay,
                       365 * kDay);
    pki.noUsageSigner = Issue(dir, "no-usage-signer", "Corvalight Plain Publisher", ca.get(), caKey.get(),
                              Kind::NoUsage, -kDay, 365 * kDay);
    pki.revokedSigner = Issue(dir, "revoked-signer", "Corvalight Revoked Publisher", ca.get(), caKey.get(),
                              Kind::CodeSigning, -kDay, 365 * kDay);
    pki.caCrlFile = dir + "/ca.crl";
    WriteCrl(ca.get(), caKey.get(), {pki.revokedSigner.certFile}, pki.caCrlFile);
    pki.expiredSigner = Issue(dir, "expired-signer", "Corvalight Expired Publisher", ca.get(), caKey.get(),
                              Kind::CodeSigning, -30 * kDay, -kDay);
    pki.serverOnlySigner = Issue(dir, "server-signer", "localhost", ca.get(), caKey.get(), Kind::ServerOnly, -kDay,
                                 365 * kDay);
    Key otherKey = MakeKey();
    Cert other = MakeCert(otherKey.get(), "Unknown Code Signing CA", nullptr, nullptr, Kind::Ca, -kDay, 3650 * kDay);
    pki.untrustedCaCertFile = dir + "/untrusted-ca.pem";
    WriteCert(other.get(), pki.untrustedCaCertFile);
    pki.untrustedSigner = Issue(dir, "untrusted-signer", "Unknown Publisher", other.get(), otherKey.get(),
                                Kind::CodeSigning, -kDay, 365 * kDay);
    return pki;
}

void SignFile(const std::string& path, const SigningIdentity& identity) {
    auto size = platform::UnsignedContentSize(path);
    if (!size) throw std::runtime_error("sample kit: cannot read " + path);
    std::string content = ReadWholeFile(path);
    content.resize(*size);

    std::unique_ptr<BIO, BioFree> certBio(BIO_new_file(identity.certFile.c_str(), "r"));
    Cert cert(certBio ? PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr) : nullptr);
    Check(cert != nullptr, "reading " + identity.certFile);
    std::unique_ptr<BIO, BioFree> keyBio(BIO_new_file(identity.keyFile.c_str(), "r"));
    Key key(keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr) : nullptr);
    Check(key != nullptr, "reading " + identity.keyFile);

    if (content.size() > 0x7FFFFFFF) throw std::runtime_error("sample kit: file too large to sign: " + path);
    std::unique_ptr<BIO, BioFree> data(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
        CMS_sign(cert.get(), key.get(), nullptr, data.get(), CMS_BINARY | CMS_DETACHED | CMS_NOSMIMECAP));
    Check(cms != nullptr, "CMS_sign");
    std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
    Check(i2d_CMS_bio(out.get(), cms.get()) == 1, "encoding the signature");
    char* der = nullptr;
    long derSize = BIO_get_mem_data(out.get(), &der);
    std::string signedFile = content;
    signedFile.append(der, static_cast<size_t>(derSize));
    signedFile += platform::MakeSignatureTrailer(static_cast<uint32_t>(derSize));
    struct stat st {};
    mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    WriteWholeFile(path, signedFile, mode);
}

void BuildPackage(const std::string& installerPath, const Payload& payload, const std::string& outPath) {
    WriteWholeFile(outPath, ReadWholeFile(installerPath) + EncodePayload(payload), 0755);
}

namespace {

// The product's sample picture library: the same bytes on every build, and
// enough of them that the package clears the download's minimum size whatever
// the build type makes of the programs.
std::string SampleGalleryData() {
    constexpr size_t kSize = 1536 * 1024;
    std::string data(kSize, '\0');
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < kSize; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        data[i] = static_cast<char>(x >> 56);
    }
    return data;
}

}  // namespace

Payload SampleProductPayload(const std::string& productExePath, const std::string& productName,
                             const std::string& processName, const std::string& version) {
    Payload p;
    p.settings["product_name"] = productName;
    p.settings["process_name"] = processName;
    p.settings["version"] = version;
    p.files.push_back({processName, ReadWholeFile(productExePath), 0755});
    p.files.push_back({"SampleGallery.dat", SampleGalleryData(), 0644});
    return p;
}

}  // namespace sample

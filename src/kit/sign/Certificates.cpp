/*
 * Makes keys, certificates and CRLs with OpenSSL, and converts them to and from PEM. The making
 * functions pass results through Check, which turns OpenSSL's queued error into a Failure; the
 * readers clear that queue, so an expected end of text is not blamed on a later call. The PEM
 * writers and SubjectText share Written, which collects the output in memory. Key and Cert own
 * their objects, while raw pointer parameters are only borrowed.
 */
#include "kit/sign/Certificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <functional>

#include "kit/common/KitCommon.h"

namespace kit {

namespace {

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

void Check(bool ok, const std::string& what) {
    if (ok) return;
    char reason[256] = "unknown error";
    // Takes the oldest queued error, usually the root cause, and then drops the rest so that they
    // cannot surface in a later message.
    if (unsigned long e = ERR_get_error()) ERR_error_string_n(e, reason, sizeof reason);
    ERR_clear_error();
    throw Failure(what, std::string("OpenSSL failed: ") + reason);
}

void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // A null issuer means self-signed, so the certificate stands in as its own issuer when OpenSSL
    // works out identifiers from this context.
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, value);
    // The certificate stores a copy of the extension, so ext is still ours to free. Position -1
    // appends it after those already there.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

std::string Written(const std::function<int(BIO*)>& write, const std::string& what) {
    Bio bio(BIO_new(BIO_s_mem()));
    Check(bio && write(bio.get()) == 1, what);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // data points into the BIO's own buffer, so the bytes are copied out before bio is freed on
    // return.
    return std::string(data, static_cast<size_t>(size));
}

Bio ReadBio(const std::string& file, const std::string& text) {
    Bio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    Check(bio != nullptr, file);
    return bio;
}

// A key with a pass phrase is refused rather than asked for: the kit runs
// unattended.
int NoPassPhrase(char*, int, int, void*) { return 0; }

}  // namespace

Key MakeKey() {
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

Cert MakeCert(EVP_PKEY* key, const CertRequest& request, X509* issuer, EVP_PKEY* issuerKey) {
    Cert cert(X509_new());
    Check(cert != nullptr, request.commonName);
    X509* x = cert.get();
    // The field counts from zero: 2 stands for X.509 version 3, the one that allows extensions.
    X509_set_version(x, 2);
    unsigned char serial[8];
    Check(RAND_bytes(serial, sizeof serial) == 1, "serial number");
    // Clearing the top bit keeps the serial below 2^63, so its DER form needs no extra sign byte:
    // a first byte of FF becomes 7F.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(x), request.notBefore);
    X509_gmtime_adj(X509_getm_notAfter(x), request.notAfter);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    const auto* org = reinterpret_cast<const unsigned char*>(request.organization.c_str());
    const auto* cn = reinterpret_cast<const unsigned char*>(request.commonName.c_str());
    // An empty organization adds no O entry at all. O goes in before CN, and since RFC 2253 prints
    // names in reverse, SubjectText shows "CN=...,O=...".
    Check(request.organization.empty() || X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, org, -1, -1, 0) == 1,
          request.organization);
    Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, cn, -1, -1, 0) == 1, request.commonName);
    // The name is copied, so a self-signed certificate must have its subject filled in before this
    // step.
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    // The identifier is a hash of the public key, which therefore has to be set already.
    AddExt(x, issuer, NID_subject_key_identifier, "hash");
    // "always" makes this fail when the issuer has no subject key identifier; issuers made by this
    // function do have one.
    if (issuer) AddExt(x, issuer, NID_authority_key_identifier, "keyid:always");
    if (request.kind == CertKind::Ca) {
        AddExt(x, issuer, NID_basic_constraints, "critical,CA:TRUE");
        AddExt(x, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExt(x, issuer, NID_basic_constraints, "critical,CA:FALSE");
        AddExt(x, issuer, NID_key_usage, "critical,digitalSignature");
        if (request.kind == CertKind::CodeSigning) AddExt(x, issuer, NID_ext_key_usage, "codeSigning");
        if (request.kind == CertKind::ServerOnly) AddExt(x, issuer, NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last because the signature covers every field and extension above. The call
    // returns the signature's length, hence the test for more than zero.
    Check(X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) > 0, request.commonName);
    return cert;
}

std::string CertPem(X509* cert) {
    return Written([cert](BIO* b) { return PEM_write_bio_X509(b, cert); }, "certificate");
}

std::string KeyPem(EVP_PKEY* key) {
    return Written([key](BIO* b) { return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); },
                   "private key");
}

std::string CrlPem(X509* ca, EVP_PKEY* caKey, const std::vector<X509*>& revoked, long lastUpdate, long nextUpdate) {
    std::unique_ptr<X509_CRL, void (*)(X509_CRL*)> crl(X509_CRL_new(), X509_CRL_free);
    Check(crl != nullptr, "CRL");
    // Also counted from zero: 1 means a version 2 CRL.
    X509_CRL_set_version(crl.get(), 1);
    X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(ca));
    // Given a null time, X509_gmtime_adj allocates a new one, which the unique_ptr then owns. The
    // set1 calls below copy it.
    std::unique_ptr<ASN1_TIME, void (*)(ASN1_TIME*)> last(X509_gmtime_adj(nullptr, lastUpdate), ASN1_TIME_free);
    std::unique_ptr<ASN1_TIME, void (*)(ASN1_TIME*)> next(X509_gmtime_adj(nullptr, nextUpdate), ASN1_TIME_free);
    X509_CRL_set1_lastUpdate(crl.get(), last.get());
    X509_CRL_set1_nextUpdate(crl.get(), next.get());
    for (X509* cert : revoked) {
        X509_REVOKED* entry = X509_REVOKED_new();
        X509_REVOKED_set_serialNumber(entry, X509_get_serialNumber(cert));
        X509_REVOKED_set_revocationDate(entry, last.get());
        // The CRL takes ownership of entry, so it must not be freed here. The serial number and
        // date put into it were copies, so the caller's certificates stay untouched.
        X509_CRL_add0_revoked(crl.get(), entry);
    }
    // Sorts the entries by serial number. It has to happen before signing, as their order is part
    // of the signed bytes.
    X509_CRL_sort(crl.get());
    Check(X509_CRL_sign(crl.get(), caKey, EVP_sha256()) > 0, "CRL");
    X509_CRL* c = crl.get();
    return Written([c](BIO* b) { return PEM_write_bio_X509_CRL(b, c); }, "CRL");
}

Cert ReadCert(const std::string& file) {
    auto certs = ReadCerts(file);
    // front() is valid because ReadCerts throws rather than return an empty list. Further
    // certificates in the file are dropped.
    return std::move(certs.front());
}

std::vector<Cert> ReadCerts(const std::string& file) {
    const std::string text = ReadWholeFile(file);
    // The BIO reads straight from text without copying it, so text has to outlive it.
    Bio bio = ReadBio(file, text);
    std::vector<Cert> certs;
    while (X509* x = PEM_read_bio_X509(bio.get(), nullptr, NoPassPhrase, nullptr)) certs.emplace_back(x);
    ERR_clear_error();  // the end of the text
    if (certs.empty()) throw Failure(file, "holds no PEM certificate");
    return certs;
}

Key ReadKey(const std::string& file) {
    const std::string text = ReadWholeFile(file);
    Bio bio = ReadBio(file, text);
    // An encrypted key also ends up null here, because NoPassPhrase supplies a pass phrase of
    // length zero.
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassPhrase, nullptr));
    ERR_clear_error();
    if (!key) throw Failure(file, "holds no PEM private key without a pass phrase");
    return key;
}

std::string SubjectText(const X509* cert) {
    // The print call returns a length on success, while Written accepts only 1, so the result is
    // mapped to 1 or 0.
    return Written(
        [cert](BIO* b) { return X509_NAME_print_ex(b, X509_get_subject_name(cert), 0, XN_FLAG_RFC2253) >= 0 ? 1 : 0; },
        "subject");
}

}  // namespace kit

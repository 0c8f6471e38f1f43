/*
 * Creates a throwaway certificate set for TLS tests and writes it as PEM files: a root, a
 * localhost server certificate signed by it, and an unrelated root that does not vouch for the
 * server. Create makes the keys first, then the root, because signing the server certificate needs
 * the root's certificate and key. The helpers throw through Check when a checked step fails, and
 * the unique_ptr aliases then release the OpenSSL objects.
 */
#include "support/SimServer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace sim {
namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
    void operator()(X509* x) const { X509_free(x); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test PKI: ") + what + " failed");
}

Key MakeKey() {
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

void AddExt(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    // The extension text doubles as the error label, so a rejected value reads "test PKI:
    // critical,CA:TRUE failed".
    Check(ext != nullptr, value);
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one still has to be freed here.
    X509_EXTENSION_free(ext);
}

// A certificate for `key`, signed by issuer/issuerKey (self-signed when issuer is null).
Cert MakeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool ca) {
    Cert cert(X509_new());
    Check(cert != nullptr, "X509_new");
    X509* x = cert.get();
    X509_set_version(x, 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the serial's DER form at eight bytes or fewer; a first byte of
    // 0xFF becomes 0x7F and needs no leading zero to stay positive.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x));
    BN_free(bn);
    // Validity starts an hour in the past, so a peer whose clock runs slightly behind still
    // accepts the certificate.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3L * 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Corvalight Test"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // The name is copied, so a self-signed certificate must have its subject complete before it
    // becomes the issuer.
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
    if (ca) {
        AddExt(x, &ctx, NID_basic_constraints, "critical,CA:TRUE");
        AddExt(x, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExt(x, &ctx, NID_subject_key_identifier, "hash");
    } else {
        AddExt(x, &ctx, NID_basic_constraints, "critical,CA:FALSE");
        AddExt(x, &ctx, NID_key_usage, "critical,digitalSignature");
        AddExt(x, &ctx, NID_ext_key_usage, "serverAuth");
        AddExt(x, &ctx, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
        AddExt(x, &ctx, NID_subject_key_identifier, "hash");
        // This identifier is read from the issuer's subject key identifier, which is why the CA
        // branch has to add one.
        AddExt(x, &ctx, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    Check(X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

void WriteCert(const std::string& path, X509* cert) {
    FILE* f = std::fopen(path.c_str(), "w");
    Check(f != nullptr, "opening a certificate file");
    bool ok = PEM_write_X509(f, cert) == 1;
    std::fclose(f);
    Check(ok, "writing a certificate");
}

void WriteKey(const std::string& path, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    Check(f != nullptr, "opening a key file");
    // Permissions are narrowed to the owner while the file is still empty, before key bytes reach
    // it.
    chmod(path.c_str(), 0600);
    bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    Check(ok, "writing a key");
}

}  // namespace

TestPki TestPki::Create(const std::string& dir) {
    std::filesystem::create_directories(dir);
    TestPki pki;
    pki.dir = dir;
    pki.caFile = dir + "/ca.pem";
    pki.serverCert = dir + "/server.pem";
    pki.serverKey = dir + "/server.key";
    pki.otherCaFile = dir + "/other-ca.pem";

    Key caKey = MakeKey();
    Cert ca = MakeCert(caKey.get(), "Corvalight Test CA", nullptr, nullptr, true);
    Key serverKey = MakeKey();
    Cert server = MakeCert(serverKey.get(), "localhost", ca.get(), caKey.get(), false);
    Key otherKey = MakeKey();
    Cert other = MakeCert(otherKey.get(), "Unrelated Test CA", nullptr, nullptr, true);

    WriteCert(pki.caFile, ca.get());
    WriteCert(pki.serverCert, server.get());
    // The server key is the one private key written out; both CA keys vanish when Create returns.
    WriteKey(pki.serverKey, serverKey.get());
    WriteCert(pki.otherCaFile, other.get());
    return pki;
}

}  // namespace sim

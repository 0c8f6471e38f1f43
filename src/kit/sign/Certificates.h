#pragma once
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

// Keys, certificates and CRLs for code signing, made with OpenSSL. Shared by
// `keys`, the sample product's PKI and the test PKIs, so every test signs
// with certificates shaped like the ones makers get. Functions throw
// kit::Failure naming the file (or what was being made) and OpenSSL's reason.
namespace kit {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* x) const { X509_free(x); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

enum class CertKind {
    Ca,           // may issue certificates and CRLs
    CodeSigning,  // digitalSignature, codeSigning extended usage: what the program accepts
    NoUsage,      // digitalSignature without any extended usage
    ServerOnly,   // serverAuth extended usage only
};

struct CertRequest {
    std::string organization;
    std::string commonName;
    CertKind kind = CertKind::CodeSigning;
    long notBefore = 0;  // seconds from now
    long notAfter = 0;   // seconds from now
};

inline constexpr long kSecondsPerDay = 24 * 3600;

// A P-256 key.
Key MakeKey();
// Issued by issuer with issuerKey; self-signed when issuer is null. A random
// serial number.
Cert MakeCert(EVP_PKEY* key, const CertRequest& request, X509* issuer = nullptr, EVP_PKEY* issuerKey = nullptr);

std::string CertPem(X509* cert);
std::string KeyPem(EVP_PKEY* key);
// A CRL of ca listing revoked, issued lastUpdate and due again nextUpdate
// (seconds from now).
std::string CrlPem(X509* ca, EVP_PKEY* caKey, const std::vector<X509*>& revoked, long lastUpdate, long nextUpdate);

// The first certificate of a PEM file; every one of them.
Cert ReadCert(const std::string& file);
std::vector<Cert> ReadCerts(const std::string& file);
Key ReadKey(const std::string& file);

// The name as one line, "CN=...,O=..." (RFC 2253).
std::string SubjectText(const X509* cert);

}  // namespace kit

#pragma once
#include <cstdint>
#include <string>

namespace platform {

class Clock;

// Results of the signature check, numbered as the system's trust
// verification numbers them, so the messages and log line keep their meaning.
enum TrustResult : uint32_t {
    kTrustOk = 0,
    kTrustNoSignature = 0x800B0100,         // TRUST_E_NOSIGNATURE
    kTrustSubjectFormUnknown = 0x800B0003,  // TRUST_E_SUBJECT_FORM_UNKNOWN
    kTrustProviderUnknown = 0x800B0001,     // TRUST_E_PROVIDER_UNKNOWN
    kTrustExplicitDistrust = 0x800B0111,    // TRUST_E_EXPLICIT_DISTRUST
    kTrustSubjectNotTrusted = 0x800B0004,   // TRUST_E_SUBJECT_NOT_TRUSTED
    kTrustSecuritySettings = 0x80092026,    // CRYPT_E_SECURITY_SETTINGS
    kTrustBadDigest = 0x80096010,           // TRUST_E_BAD_DIGEST: content changed after signing
    kTrustNoSignerCert = 0x80096002,        // TRUST_E_NO_SIGNER_CERT
    kTrustCertExpired = 0x800B0101,         // CERT_E_EXPIRED (or not yet valid)
    kTrustUntrustedRoot = 0x800B0109,       // CERT_E_UNTRUSTEDROOT: no trusted CA issued it
    kTrustChaining = 0x800B010A,            // CERT_E_CHAINING: any other chain failure
    kTrustWrongUsage = 0x800B0110,          // CERT_E_WRONG_USAGE: not a code-signing certificate
    kTrustRevoked = 0x800B010C,             // CERT_E_REVOKED: the CA's CRL lists the signer
    kTrustFileNotFound = 0x80070002,        // the file cannot be read
    kTrustAsnBadTag = 0x8009310B,           // CRYPT_E_ASN1_BADTAG: a damaged signature block
};

struct TrustVerdict {
    uint32_t result = kTrustNoSignature;
    // The extra error that tells an unsigned file from a damaged signature
    // when result is kTrustNoSignature.
    uint32_t lastError = 0;
    std::string message;
    bool ok() const { return result == kTrustOk; }
};

// The message for a result, as the trust check logs it.
std::string TrustMessage(uint32_t result, uint32_t lastError, const std::string& path);

// Code-signature check of downloaded packages. Safe from any thread.
class Trust {
public:
    virtual ~Trust() = default;
    // Verifies the signature appended to the file (see SignatureBlock.h)
    // over the content before it, and its signer's chain for code signing
    // against the pinned anchors plus signerCaFile (PEM, may be empty) at the
    // clock's wall time. A CRL beside an anchor file (same name, ".crl") is
    // checked when present, for every certificate of the chain; one past its
    // next update is logged and fails nothing, though what it lists stays
    // revoked. Never consults the web TLS store. Logs
    // " VerifyEmbeddedSignature result is <result>, <message>".
    virtual TrustVerdict VerifyEmbeddedSignature(const std::string& path, const std::string& signerCaFile) = 0;
};

// The maker's CA (PEM) and its CRL (PEM, may be empty), compiled in from
// OI_SIGNER_CA.
const char* BuiltInSignerAnchors();
const char* BuiltInSignerCrl();

// Where the CRL of an anchor file lies: the same name with ".crl".
std::string CrlBeside(const std::string& anchorFile);

// OpenSSL. anchorsPem holds the pinned CA certificates and any CRLs of them.
class OpenSslTrust final : public Trust {
public:
    explicit OpenSslTrust(Clock& clock, std::string anchorsPem = BuiltInAnchorsAndCrl());
    TrustVerdict VerifyEmbeddedSignature(const std::string& path, const std::string& signerCaFile) override;

    static std::string BuiltInAnchorsAndCrl();

private:
    TrustVerdict Check(const std::string& path, const std::string& signerCaFile, std::string& detail);
    Clock& clock_;
    std::string anchorsPem_;
};

}  // namespace platform

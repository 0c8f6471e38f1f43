#pragma once
#include <string>

#include "SamplePayload.h"

// Making signed sample packages: a code-signing PKI made on the spot (private
// keys only ever live in the folder given, never in the sources), the
// signature appended in the kernel-module layout, and the package itself.
// Functions throw std::runtime_error on failure.
namespace sample {

struct SigningIdentity {
    std::string certFile;  // PEM
    std::string keyFile;   // PEM, mode 0600
};

struct CodeSigningPki {
    std::string caCertFile;            // the CA to trust (the settings' SignerCaFile)
    std::string caCrlFile;             // its CRL beside it: lists revokedSigner
    SigningIdentity signer;            // issued by it for code signing, valid now
    SigningIdentity noUsageSigner;     // issued by it without any extended key usage
    SigningIdentity revokedSigner;     // issued by it for code signing, then revoked
    SigningIdentity expiredSigner;     // issued by it, expired a day ago
    SigningIdentity untrustedSigner;   // issued by a CA nobody trusts
    SigningIdentity serverOnlySigner;  // issued by it, but for TLS servers only
    std::string untrustedCaCertFile;
};

// Writes a fresh PKI into dir (created if missing).
CodeSigningPki MakeCodeSigningPki(const std::string& dir);

// Appends a detached PKCS#7 signature of the file's content, replacing any
// signature block it already has.
void SignFile(const std::string& path, const SigningIdentity& identity);

// Writes installer + the encoded payload to outPath (mode 0755).
void BuildPackage(const std::string& installerPath, const Payload& payload, const std::string& outPath);

// The payload of the sample product: its main program stored under
// processName, and the product settings.
Payload SampleProductPayload(const std::string& productExePath,
                             const std::string& productName = "Arbelo Picture Reader",
                             const std::string& processName = "ArbeloPictureReader",
                             const std::string& version = "3.2.1");

std::string ReadWholeFile(const std::string& path);

}  // namespace sample

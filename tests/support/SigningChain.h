#pragma once
#include <string>

// Code-signing chains made at test time for the package trust check: CAs
// between the anchor and the signer, and CRLs of any age. Private keys only
// ever live in the folder given. Functions throw std::runtime_error on failure.
namespace testpki {

struct ChainSigner {
    std::string certFile;   // PEM
    std::string keyFile;    // PEM, mode 0600
    std::string chainFile;  // PEM of the CAs between it and the anchor, carried in the signature; may be empty
};

struct SigningChains {
    // A root CA, its CRL beside it ("root.crl", current) listing
    // revokedIntermediate, and two intermediate CAs under it.
    std::string rootCaFile, rootCrlFile;
    ChainSigner viaIntermediate;         // root -> intermediate -> signer
    ChainSigner viaRevokedIntermediate;  // root -> revoked intermediate -> signer
    // A second root CA whose CRL beside it ("stale.crl") passed its next
    // update a day ago and lists staleRevokedSigner.
    std::string staleCaFile, staleCrlFile;
    ChainSigner staleSigner;         // issued by it, not listed
    ChainSigner staleRevokedSigner;  // issued by it, listed
};

// Writes fresh chains into dir (created if missing).
SigningChains MakeSigningChains(const std::string& dir);

// Appends a detached PKCS#7 signature of the file's content in the
// appended-signature layout, carrying the signer's chain, and replacing any
// signature block the file already has.
void SignWithChain(const std::string& path, const ChainSigner& signer);

}  // namespace testpki

/*
 * Creates throwaway certificate authorities, signers and revocation lists as PEM files, and signs
 * files with them. MakeSigningChains keeps the CA keys and certificates in local variables while
 * Issue derives signers from them, and returns only file paths, which SignWithChain later hands to
 * the signing code. The folder must therefore stay in place as long as a returned signer is used.
 */
#include "support/SigningChain.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "kit/sign/Certificates.h"
#include "kit/sign/SignFile.h"

namespace testpki {
namespace {

constexpr long kDay = kit::kSecondsPerDay;

void WriteText(const std::string& path, const std::string& text) {
    // A failed open leaves the stream in a failed state, so the check after the write reports it
    // too.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("signing chain: cannot write " + path);
}

// A CA (self-signed when issuer is null) or a code-signing certificate,
// valid from a day ago for a year.
kit::Cert MakeCert(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey, bool ca) {
    return kit::MakeCert(
        key, {"Corvalight Test", commonName, ca ? kit::CertKind::Ca : kit::CertKind::CodeSigning, -kDay, 365 * kDay},
        issuer, issuerKey);
}

// A code-signing certificate issued by issuer, written with its key and the
// CAs between it and the anchor.
ChainSigner Issue(const std::string& dir, const std::string& stem, X509* issuer, EVP_PKEY* issuerKey,
                  const std::vector<X509*>& chain, kit::Cert* issued = nullptr) {
    kit::Key key = kit::MakeKey();
    kit::Cert cert = MakeCert(key.get(), "Corvalight Test " + stem, issuer, issuerKey, false);
    ChainSigner signer{dir + "/" + stem + ".pem", dir + "/" + stem + ".key", {}};
    WriteText(signer.certFile, kit::CertPem(cert.get()));
    WriteText(signer.keyFile, kit::KeyPem(key.get()));
    std::filesystem::permissions(signer.keyFile,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A signer issued directly by the anchor has no CAs to carry: chainFile stays empty and no
    // file is written for it.
    if (!chain.empty()) {
        signer.chainFile = dir + "/" + stem + "-chain.pem";
        std::string pem;
        for (X509* ca : chain) pem += kit::CertPem(ca);
        WriteText(signer.chainFile, pem);
    }
    // Moved out last, once the PEM is written; a caller that lists the signer in a CRL needs the
    // certificate itself, not its path.
    if (issued) *issued = std::move(cert);
    return signer;
}

}  // namespace

SigningChains MakeSigningChains(const std::string& dir) {
    std::filesystem::create_directories(dir);
    SigningChains pki;

    kit::Key rootKey = kit::MakeKey();
    kit::Cert root = MakeCert(rootKey.get(), "Corvalight Test Root CA", nullptr, nullptr, true);
    kit::Key goodKey = kit::MakeKey();
    kit::Cert good = MakeCert(goodKey.get(), "Corvalight Test Intermediate CA", root.get(), rootKey.get(), true);
    kit::Key revokedKey = kit::MakeKey();
    kit::Cert revoked =
        MakeCert(revokedKey.get(), "Corvalight Revoked Intermediate CA", root.get(), rootKey.get(), true);
    pki.rootCaFile = dir + "/root.pem";
    pki.rootCrlFile = dir + "/root.crl";
    WriteText(pki.rootCaFile, kit::CertPem(root.get()));
    // The window runs from a day ago to 30 days ahead, so the list is current; it names the
    // intermediate, not the signer below it.
    WriteText(pki.rootCrlFile, kit::CrlPem(root.get(), rootKey.get(), {revoked.get()}, -kDay, 30 * kDay));
    pki.viaIntermediate = Issue(dir, "via-intermediate", good.get(), goodKey.get(), {good.get()});
    pki.viaRevokedIntermediate =
        Issue(dir, "via-revoked-intermediate", revoked.get(), revokedKey.get(), {revoked.get()});

    kit::Key staleKey = kit::MakeKey();
    kit::Cert stale = MakeCert(staleKey.get(), "Corvalight Test Stale CRL CA", nullptr, nullptr, true);
    pki.staleCaFile = dir + "/stale.pem";
    pki.staleCrlFile = dir + "/stale.crl";
    WriteText(pki.staleCaFile, kit::CertPem(stale.get()));
    pki.staleSigner = Issue(dir, "stale-signer", stale.get(), staleKey.get(), {});
    // The signer must be issued before the CRL is made, since the list takes its certificate;
    // listed is empty until Issue fills it.
    kit::Cert listed;
    pki.staleRevokedSigner = Issue(dir, "stale-revoked-signer", stale.get(), staleKey.get(), {}, &listed);
    // Both bounds lie in the past: two days ago for the issue, one day ago for the next update.
    WriteText(pki.staleCrlFile, kit::CrlPem(stale.get(), staleKey.get(), {listed.get()}, -2 * kDay, -kDay));
    return pki;
}

void SignWithChain(const std::string& path, const ChainSigner& signer) {
    kit::SignFile(path, signer.certFile, signer.keyFile, {signer.chainFile, false});
}

}  // namespace testpki

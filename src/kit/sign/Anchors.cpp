/*
 * Builds one PEM text of CA certificates and their CRLs, and refuses input that could not serve as
 * an anchor. For each file, every certificate is tested as a CA before the file's raw text is
 * appended; a CRL found beside it is then parsed, matched against the CAs of that same file and
 * appended after them. The first fault throws, so the caller gets the complete text or nothing.
 */
#include "kit/sign/Anchors.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <memory>

#include "kit/common/KitCommon.h"
#include "kit/sign/Certificates.h"
#include "platform/Trust.h"

namespace kit {

namespace {

struct CrlFree {
    void operator()(X509_CRL* c) const { X509_CRL_free(c); }
};

// Why cert cannot anchor a chain, or empty.
std::string NotAnAnchor(X509* cert) {
    // OpenSSL answers 1 only for basicConstraints with CA:TRUE. It has other nonzero answers, such
    // as for a self-signed version 1 certificate, so testing for nonzero would let those through.
    if (X509_check_ca(cert) != 1) return "is no CA certificate (its basicConstraints say CA:FALSE or nothing)";
    const uint32_t usage = X509_get_key_usage(cert);
    // A certificate without a key usage extension reports all bits set and so passes; only a usage
    // that is present and lacks certificate signing is refused.
    if ((usage & KU_KEY_CERT_SIGN) == 0) return "is a CA whose key usage does not allow signing certificates";
    return {};
}

// Every CRL of the text; throws when one is damaged or there is none.
std::vector<std::unique_ptr<X509_CRL, CrlFree>> ReadCrls(const std::string& file, const std::string& text) {
    std::vector<std::unique_ptr<X509_CRL, CrlFree>> crls;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())),
                                                  BIO_free);
    size_t blocks = 0;
    // The PEM reader returns null both at the end of the text and at a damaged block. Counting the
    // BEGIN lines tells the two apart: two markers but one loaded CRL means damage.
    for (size_t at = text.find("-----BEGIN X509 CRL-----"); at != std::string::npos;
         at = text.find("-----BEGIN X509 CRL-----", at + 1))
        ++blocks;
    while (X509_CRL* crl = PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr)) crls.emplace_back(crl);
    ERR_clear_error();
    if (blocks == 0) throw Failure(file, "is no PEM CRL");
    if (crls.size() != blocks) throw Failure(file, "holds a CRL that does not load (damaged PEM or DER)");
    return crls;
}

void CheckCrlIssuer(const std::string& file, X509_CRL* crl, const std::vector<Cert>& cas) {
    for (const auto& ca : cas) {
        if (X509_NAME_cmp(X509_CRL_get_issuer(crl), X509_get_subject_name(ca.get())) != 0) continue;
        EVP_PKEY* key = X509_get0_pubkey(ca.get());
        const bool good = key != nullptr && X509_CRL_verify(crl, key) == 1;
        ERR_clear_error();
        if (!good) throw Failure(file, "is not signed by the CA it names");
        return;
    }
    throw Failure(file, "was not issued by the CA beside it");
}

}  // namespace

std::string ReadAnchorsPem(const std::vector<std::string>& files) {
    std::string pem;
    for (const auto& file : files) {
        const std::vector<Cert> cas = ReadCerts(file);
        if (cas.empty()) throw Failure(file, "holds no PEM certificate");
        for (const auto& ca : cas)
            if (const std::string why = NotAnAnchor(ca.get()); !why.empty())
                throw Failure(file, SubjectText(ca.get()) + " " + why + ": packages signed under it are all refused");
        std::string text = ReadWholeFile(file);
        // Without a final newline, the next BEGIN line would run on from this END line and not be
        // recognised.
        if (!text.empty() && text.back() != '\n') text += '\n';
        pem += text;
        const std::string crlFile = platform::CrlBeside(file);
        std::error_code ec;
        if (!std::filesystem::exists(crlFile, ec)) continue;
        std::string crlText = ReadWholeFile(crlFile);
        for (const auto& crl : ReadCrls(crlFile, crlText)) CheckCrlIssuer(crlFile, crl.get(), cas);
        // back() needs a non-empty text, which holds here because ReadCrls throws when it finds no
        // CRL block.
        if (crlText.back() != '\n') crlText += '\n';
        pem += crlText;
    }
    return pem;
}

}  // namespace kit

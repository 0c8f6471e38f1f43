/*
 * Checks a file's embedded signature against a CA file and puts the outcome into one line of text.
 * The anchors are loaded first, then the platform's trust check gives a verdict; a good one has
 * the signer's name read back from the signature block, a bad one has its codes put into words. A
 * faulty CA file throws, whereas a bad signature is an ordinary result with good set to false.
 */
#include "kit/sign/VerifyFile.h"

#include <openssl/cms.h>
#include <openssl/err.h>

#include <fstream>
#include <memory>

#include "kit/common/KitCommon.h"
#include "kit/sign/Anchors.h"
#include "kit/sign/Certificates.h"
#include "platform/SignatureBlock.h"
#include "platform/Trust.h"

namespace kit {

namespace {

struct CmsFree {
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
// CMS_get1_certs hands over a new stack holding its own reference to each certificate, so both the
// references and the stack must be released.
struct CertsFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};

// The program's messages name most faults only by number; these say it in words.
std::string Why(uint32_t result, uint32_t lastError) {
    switch (result) {
        case platform::kTrustNoSignature:
            // One result code covers two cases, and lastError separates them: a bad ASN.1 tag
            // means a block is there but cannot be parsed.
            return lastError == platform::kTrustAsnBadTag ? "signature block damaged" : "not signed";
        case platform::kTrustBadDigest: return "changed after signing: the signature does not match the content";
        case platform::kTrustNoSignerCert: return "the signature carries no signer certificate";
        case platform::kTrustCertExpired: return "a certificate of the signer's chain has expired or is not yet valid";
        case platform::kTrustUntrustedRoot: return "signed by a certificate the CA did not issue";
        case platform::kTrustWrongUsage: return "the signer's certificate is not for code signing";
        case platform::kTrustRevoked: return "revoked: the CA's CRL lists the signer's certificate";
        case platform::kTrustFileNotFound: return "cannot be read";
        default: return "signature not trusted";
    }
}

// The signer's subject, read back from the signature block the check accepted.
std::string SignerSubject(const std::string& path) {
    const auto block = platform::FindSignatureBlock(path);
    // Failures in this function give "?" instead of throwing, as the name only decorates a verdict
    // already reached.
    if (!block) return "?";
    std::string der(block->signatureSize, '\0');
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(block->signatureOffset));
    if (!in.read(der.data(), static_cast<std::streamsize>(der.size()))) return "?";
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    // Decoding moves p forward, so it is a separate pointer and der keeps its start. Malformed
    // data gives null, which the checks below allow for.
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
    // infos belongs to cms and is valid only while cms lives, so it is not freed separately.
    STACK_OF(CMS_SignerInfo)* infos = cms ? CMS_get0_SignerInfos(cms.get()) : nullptr;
    std::unique_ptr<STACK_OF(X509), CertsFree> certs(cms ? CMS_get1_certs(cms.get()) : nullptr);
    std::string subject = "?";
    if (infos && certs && sk_CMS_SignerInfo_num(infos) > 0) {
        CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(infos, 0);
        for (int i = 0; i < sk_X509_num(certs.get()); ++i) {
            X509* cert = sk_X509_value(certs.get(), i);
            // The signature may carry chain CAs as well, in no promised order. Zero means the
            // certificate matches the identifier stored for the first signer, so an issuing CA is
            // not reported as the signer.
            if (CMS_SignerInfo_cert_cmp(signer, cert) == 0) {
                subject = SubjectText(cert);
                break;
            }
        }
    }
    // Clears what failed decoding may have queued, so that a later OpenSSL failure does not report
    // it as its own reason.
    ERR_clear_error();
    return subject;
}

}  // namespace

std::string TrustFaultText(uint32_t result, uint32_t lastError) { return Why(result, lastError); }
std::string SignerSubjectOf(const std::string& path) { return SignerSubject(path); }

Verification VerifyFile(const std::string& path, const std::string& caFile, platform::Clock& clock) {
    // The anchors as brand takes them: a CRL brand would refuse fails here too.
    const std::string anchors = ReadAnchorsPem({caFile});

    platform::OpenSslTrust trust(clock, anchors);
    const platform::TrustVerdict verdict = trust.VerifyEmbeddedSignature(path, "");
    Verification v;
    v.good = verdict.ok();
    v.result = verdict.result;
    // The subject is looked up only for a good verdict; otherwise the name would come from a
    // signature that was not accepted. An unsigned app.bin gives "app.bin: not signed".
    v.line = v.good ? path + ": signature good, signed by " + SignerSubject(path)
                    : path + ": " + Why(verdict.result, verdict.lastError);
    return v;
}

}  // namespace kit

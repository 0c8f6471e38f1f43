/*
 * Signs a file by appending a detached CMS signature in DER form and a trailer that is made from
 * its size. SignFile loads the certificate and key, checks that they fit each other and, unless
 * told otherwise, that the program would accept the signer. It then drops any signature block the
 * file has, signs the remaining content and replaces the file. The checks and the signing all come
 * before the write, so a failure in them leaves the file as it was.
 */
#include "kit/sign/SignFile.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <climits>
#include <memory>

#include "kit/common/KitCommon.h"
#include "kit/sign/Certificates.h"
#include "platform/SignatureBlock.h"

namespace kit {

namespace {

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct CmsFree {
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
// Frees the certificates along with the stack, so the stack must own every element put into it.
struct CertsFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};

// The text in a memory BIO has no terminating null and dies with the BIO, hence the copy by
// length. A failure gives "?", as the result only fills in a message.
std::string TimeText(const ASN1_TIME* t) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || ASN1_TIME_print(bio.get(), t) != 1) return "?";
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

// Takes the newest entry of OpenSSL's error queue, then empties the queue so that a later failure
// does not report this one's reason.
std::string OpenSslReason() {
    char reason[256] = "unknown error";
    if (unsigned long e = ERR_peek_last_error()) ERR_error_string_n(e, reason, sizeof reason);
    ERR_clear_error();
    return reason;
}

}  // namespace

std::string UnfitSignerReason(X509* cert, std::chrono::system_clock::time_point now) {
    const uint32_t flags = X509_get_extension_flags(cert);
    // The flag has to be tested first: for a missing extension X509_get_extended_key_usage returns
    // all bits set, which would look like codeSigning.
    if (!(flags & EXFLAG_XKUSAGE) || !(X509_get_extended_key_usage(cert) & XKU_CODE_SIGN))
        return "has no codeSigning extended key usage; the program refuses its signatures";
    // Without a key usage extension the key is not restricted, so only an extension that is
    // present and lacks digitalSignature counts against it.
    if ((flags & EXFLAG_KUSAGE) && !(X509_get_key_usage(cert) & KU_DIGITAL_SIGNATURE))
        return "its key usage lacks digitalSignature; the program refuses its signatures";
    time_t t = std::chrono::system_clock::to_time_t(now);
    // X509_cmp_time returns -1 also for equal times, so a certificate is expired from the very
    // second of its notAfter, while one whose notBefore is this second is already valid.
    if (X509_cmp_time(X509_get0_notAfter(cert), &t) < 0) return "expired " + TimeText(X509_get0_notAfter(cert));
    if (X509_cmp_time(X509_get0_notBefore(cert), &t) > 0)
        return "is not valid before " + TimeText(X509_get0_notBefore(cert));
    return {};
}

void SignFile(const std::string& path, const std::string& certFile, const std::string& keyFile,
              const SignOptions& options) {
    Cert cert = ReadCert(certFile);
    Key key = ReadKey(keyFile);
    // Compares the certificate's public key with that of the key file. A mismatch leaves entries
    // in the error queue, which are cleared before throwing.
    if (X509_check_private_key(cert.get(), key.get()) != 1) {
        ERR_clear_error();
        throw Failure(keyFile, "is not the key of " + certFile);
    }
    if (options.refuseUnfitSigner) {
        const std::string reason = UnfitSignerReason(cert.get(), std::chrono::system_clock::now());
        if (!reason.empty()) throw Failure(certFile, reason);
    }
    std::unique_ptr<STACK_OF(X509), CertsFree> chain(sk_X509_new_null());
    // release() hands each certificate to the stack, whose deleter then frees it.
    if (!options.chainFile.empty())
        for (Cert& ca : ReadCerts(options.chainFile)) sk_X509_push(chain.get(), ca.release());

    std::string content = ReadWholeFile(path);
    const auto block =
        platform::FindSignatureBlockIn(reinterpret_cast<const unsigned char*>(content.data()), content.size());
    // Signing again must not cover the former signature: a file of 1000 content bytes and a 1500
    // byte block is cut back to 1000 before it is signed.
    if (block) content.resize(block->contentSize);
    // BIO_new_mem_buf takes the length as an int, so this check is what makes the cast below
    // exact.
    if (content.size() > INT_MAX) throw Failure(path, "is too large to sign (more than 2 GiB)");

    // The BIO reads content in place without copying it, so content may only grow after CMS_sign
    // has finished.
    std::unique_ptr<BIO, BioFree> data(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    // CMS_BINARY keeps OpenSSL from translating line ends, which would sign other bytes than the
    // file holds. CMS_DETACHED leaves the content out of the signature, as it already stands in
    // front of it.
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
        CMS_sign(cert.get(), key.get(), chain.get(), data.get(), CMS_BINARY | CMS_DETACHED | CMS_NOSMIMECAP));
    if (!cms) throw Failure(path, "cannot be signed: " + OpenSslReason());
    std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
    if (!out || i2d_CMS_bio(out.get(), cms.get()) != 1) throw Failure(path, "cannot be signed: " + OpenSslReason());
    char* der = nullptr;
    const long derSize = BIO_get_mem_data(out.get(), &der);
    content.append(der, static_cast<size_t>(derSize));
    content += platform::MakeSignatureTrailer(static_cast<uint32_t>(derSize));

    struct stat st {};
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    WriteFileAtomically(path, content, mode);
}

}  // namespace kit

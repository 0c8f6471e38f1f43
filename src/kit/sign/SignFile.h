#pragma once
#include <chrono>
#include <string>

#include <openssl/x509.h>

// Appending the code signature the program checks (platform/SignatureBlock.h)
// to a file. Throws kit::Failure naming the file at fault.
namespace kit {

struct SignOptions {
    // PEM of the CAs between the signer and the anchor, carried in the
    // signature; may be empty.
    std::string chainFile;
    // False only where a signature the program refuses is wanted on purpose
    // (the trust tests); a wrong key or an unreadable file is refused anyway.
    bool refuseUnfitSigner = true;
};

// Signs the content before any signature block the file has, replacing that
// block; the file is written beside and renamed over path, keeping its mode.
void SignFile(const std::string& path, const std::string& certFile, const std::string& keyFile,
              const SignOptions& options = {});

// Why the program would refuse signatures made with cert at time now: no
// codeSigning extended usage, a key usage without digitalSignature, not yet
// or no longer valid. Empty when it is fit.
std::string UnfitSignerReason(X509* cert, std::chrono::system_clock::time_point now);

}  // namespace kit

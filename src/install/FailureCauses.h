#pragma once
#include <cstdint>
#include <string>

namespace platform {
struct TrustVerdict;
}

// Why an installation failed, in one line each: what the console prints
// under a box and the log keeps. The boxes keep the skin's texts.
namespace install {

// The signature check's own reason: an unknown CA, a change after signing,
// a revoked or expired signer, no signature, a damaged one.
std::string SignatureFailureCause(const platform::TrustVerdict& verdict);

// A failed package download (an EnumErrorCode) from address. For results
// that do not say what went wrong, one probe of the address names it (DNS,
// TLS, the HTTP status) when it can.
std::string DownloadFailureCause(int result, const std::string& address);

// A count of bytes as the console's progress line shows sizes ("12.3 MB").
std::string SizeText(uint64_t bytes);

// "Not enough disk space: 1.2 MB free, 3.4 GB needed".
std::string ShortageCause(uint64_t free, uint64_t needed);

}  // namespace install

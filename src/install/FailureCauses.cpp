#include "install/FailureCauses.h"

#include <cstdint>

#include "download/CLibcurlTool.h"
#include "download/EnumErrorCode.h"
#include "platform/Trust.h"
#include "queries/QueryHttp.h"
#include "text/Text.h"

namespace install {

namespace {

std::string ProbedCause(const std::string& address) {
    CLibcurlTool tool;
    std::string header;
    long status = 0;
    queries::QueryOutcome outcome;
    outcome.code = tool.GetHeader(address, header, status);
    outcome.status = status;
    outcome.error = tool.LastErrorText();
    return queries::RequestFailureCause(address, outcome);
}

}  // namespace

std::string SignatureFailureCause(const platform::TrustVerdict& v) {
    std::string why;
    switch (v.result) {
        case platform::kTrustUntrustedRoot: why = "its signer was not issued by a CA this product trusts"; break;
        case platform::kTrustBadDigest: why = "it was changed after it was signed"; break;
        case platform::kTrustRevoked: why = "its signer has been revoked"; break;
        case platform::kTrustCertExpired: why = "its signing certificate has expired or is not valid yet"; break;
        case platform::kTrustWrongUsage: why = "it was signed by a certificate that is not for code signing"; break;
        case platform::kTrustChaining: why = "its signer's chain cannot be verified"; break;
        case platform::kTrustAsnBadTag: why = "its signature is damaged"; break;
        case platform::kTrustFileNotFound: why = "it cannot be read"; break;
        case platform::kTrustNoSignature:
            why = v.lastError == platform::kTrustNoSignature || v.lastError == 0 ? "it is not signed"
                                                                                 : "its signature cannot be read";
            break;
        default: why = v.message; break;
    }
    return "The package's signature was refused: " + why;
}

std::string DownloadFailureCause(int result, const std::string& address) {
    const std::string host = queries::HostOf(address);
    std::string why;
    switch (result) {
        case EC_NetworkDown: why = "the system reports no network"; break;
        case EC_NoSpeed: why = "no data came from " + host + " for too long"; break;
        case EC_TooManyRedirects: why = host + " redirected too many times"; break;
        case EC_SizeRefused: why = host + " announced a larger package than the update answer allows"; break;
        case EC_FileTooSmall: why = "the package from " + host + " is too small to be one"; break;
        case EC_OpenLocalFileFailed: why = "the package file cannot be written"; break;
        default:
            why = address.empty() ? std::string("there is no package address") : ProbedCause(address);
            if (why.empty()) why = "the download from " + host + " did not complete";
            break;
    }
    return "The package download failed: " + why + " (result " + std::to_string(result) + ")";
}

std::string SizeText(uint64_t bytes) {
    return text::SizeText(bytes > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes));
}

std::string ShortageCause(uint64_t free, uint64_t needed) {
    return "Not enough disk space: " + SizeText(free) + " free, " + SizeText(needed) + " needed";
}

}  // namespace install

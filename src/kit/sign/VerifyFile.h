#pragma once
#include <cstdint>
#include <string>

namespace platform {
class Clock;
}

// The program's own signature check (platform::OpenSslTrust) run on a file
// against one CA file and the CRL beside it, told in one line.
namespace kit {

struct Verification {
    bool good = false;
    uint32_t result = 0;  // platform::TrustResult
    // "<file>: signature good, signed by <subject>" or "<file>: <why it fails>".
    std::string line;
};

// Why the program's trust check refused a file, in a maker's words.
std::string TrustFaultText(uint32_t result, uint32_t lastError);
// The subject of the certificate that signed path, "?" when none is found.
std::string SignerSubjectOf(const std::string& path);

// Throws kit::Failure when the CA file or its CRL is no anchor brand takes
// (kit/sign/Anchors.h).
Verification VerifyFile(const std::string& path, const std::string& caFile, platform::Clock& clock);

}  // namespace kit

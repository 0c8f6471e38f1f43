// The signature block appended to a package and its PKCS#7, as the trust
// check reads them from a downloaded file.
#include <string>

#include "FuzzSupport.h"
#include "platform/Clock.h"
#include "platform/SignatureBlock.h"
#include "platform/Trust.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto block = platform::FindSignatureBlockIn(data, size);
    if (block) {
        // The block lies inside the file, right after the content it covers.
        FUZZ_CHECK(block->signatureOffset == block->contentSize);
        FUZZ_CHECK(block->signatureSize > 0);
        FUZZ_CHECK(block->contentSize + block->signatureSize + platform::kSignatureRecordSize +
                       platform::kSignatureMagicSize ==
                   size);
    }
    const std::string path = fuzz::ScratchFolder() + "/package.exe";
    fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    static platform::SystemClock clock;
    platform::OpenSslTrust trust(clock);
    const auto verdict = trust.VerifyEmbeddedSignature(path, FUZZ_SIGNER_CA);
    // Nothing made up by the fuzzer carries the test CA's signature.
    FUZZ_CHECK(!verdict.ok());
    if (!block) FUZZ_CHECK(verdict.result == platform::kTrustNoSignature);
    return 0;
}

#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// A code signature appended to a file in the layout of Linux kernel module
// signatures: the signed content, the DER PKCS#7 (CMS) signature, a 12-byte
// trailer record and the magic text. The signature is detached and covers
// exactly the content before it.
inline constexpr char kSignatureMagic[] = "~Module signature appended~\n";
inline constexpr size_t kSignatureMagicSize = sizeof(kSignatureMagic) - 1;  // 28
inline constexpr size_t kSignatureRecordSize = 12;
inline constexpr uint8_t kSignatureIdPkcs7 = 2;

struct SignatureBlock {
    uint64_t contentSize = 0;      // bytes covered by the signature
    uint64_t signatureOffset = 0;  // == contentSize
    uint32_t signatureSize = 0;
};

// The 12-byte record and the magic that follow a PKCS#7 signature of
// signatureSize bytes.
std::string MakeSignatureTrailer(uint32_t signatureSize);

// Reads the end of the file. Nothing when the file carries no well-formed
// trailer (too short, no magic, not PKCS#7, a length beyond the file).
// error (optional) gets errno when the file cannot be read.
std::optional<SignatureBlock> FindSignatureBlock(const std::string& path, int* error = nullptr);

// The same reading of a file already in memory.
std::optional<SignatureBlock> FindSignatureBlockIn(const unsigned char* data, uint64_t size);

// Size of the part of the file before its signature block: the whole file
// when it is unsigned; nothing when it cannot be read.
std::optional<uint64_t> UnsignedContentSize(const std::string& path);

}  // namespace platform

/*
 * Turns bytes into hex text and computes MD5 digests through OpenSSL's EVP interface.
 */
#include "platform/Digest.h"

#include <openssl/evp.h>

namespace platform {

std::string LowerHex(const unsigned char* bytes, size_t size) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // High half first: the byte 175 is 10 * 16 + 15 and becomes "af".
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

std::string Md5Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr) != 1) return {};
    return LowerHex(digest, size);
}

}  // namespace platform

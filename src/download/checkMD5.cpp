/*
 * Computes a file's MD5 by streaming it through OpenSSL in 1 MiB blocks, so memory use does not
 * depend on the file size. checkMD5 builds on FileMd5Hex: it hashes the file once, optionally
 * writes the record file, then compares the digest with two accepted values.
 */
#include "download/checkMD5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "log/Log.h"
#include "platform/Digest.h"
#include "platform/PrivateFiles.h"

namespace FuntionImpl {

std::string FileMd5Hex(const std::string& path) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // When the open fails, no data is fed in and the digest is still finalised, so the caller gets
    // a well-formed string.
    if (fd >= 0) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        std::vector<unsigned char> block(1048576);
        for (;;) {
            const ssize_t n = read(fd, block.data(), block.size());
            // A signal can interrupt read before any data arrives; the same block is then read
            // again.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            EVP_DigestUpdate(ctx.get(), block.data(), static_cast<size_t>(n));
        }
        close(fd);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &len);
    return platform::LowerHex(digest, len);
}

int checkMD5(const std::string& path, const std::string& expectedA, const std::string& expectedB,
             const std::string& marker) {
    const std::string digest = FileMd5Hex(path);
    if (!marker.empty()) {
        // Written before the comparison, so the record holds the actual digest even when the
        // result is 0.
        platform::WriteFileNoFollow(path + ".db", marker + "###" + digest);
    }
    const int result = (digest == expectedA || digest == expectedB) ? 1 : 0;
    LOG(INFO) << " MD5 of file " << path << " is " << digest << ", result " << result;
    return result;
}

}  // namespace FuntionImpl

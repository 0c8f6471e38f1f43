#include "platform/SignatureBlock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::string MakeSignatureTrailer(uint32_t signatureSize) {
    std::string t(kSignatureRecordSize, '\0');
    // algo, hash, id_type, signer_len, key_id_len, pad[3], sig_len (big-endian)
    t[2] = static_cast<char>(kSignatureIdPkcs7);
    t[8] = static_cast<char>((signatureSize >> 24) & 0xFF);
    t[9] = static_cast<char>((signatureSize >> 16) & 0xFF);
    t[10] = static_cast<char>((signatureSize >> 8) & 0xFF);
    t[11] = static_cast<char>(signatureSize & 0xFF);
    t.append(kSignatureMagic, kSignatureMagicSize);
    return t;
}

namespace {
// tailBytes: the last record and magic of a file of fileSize bytes.
std::optional<SignatureBlock> ParseTail(const unsigned char* buf, uint64_t fileSize) {
    constexpr size_t tail = kSignatureRecordSize + kSignatureMagicSize;
    if (std::memcmp(buf + kSignatureRecordSize, kSignatureMagic, kSignatureMagicSize) != 0) return std::nullopt;
    if (buf[2] != kSignatureIdPkcs7) return std::nullopt;
    const uint32_t sigSize = (uint32_t{buf[8]} << 24) | (uint32_t{buf[9]} << 16) | (uint32_t{buf[10]} << 8) | buf[11];
    if (sigSize == 0 || sigSize > fileSize - tail) return std::nullopt;
    SignatureBlock block;
    block.signatureSize = sigSize;
    block.contentSize = fileSize - tail - sigSize;
    block.signatureOffset = block.contentSize;
    return block;
}
}  // namespace

std::optional<SignatureBlock> FindSignatureBlock(const std::string& path, int* error) {
    if (error) *error = 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    struct stat st {};
    int statError = ::fstat(fd, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : (S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
    if (statError != 0) {
        if (error) *error = statError;
        ::close(fd);
        return std::nullopt;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    constexpr size_t tail = kSignatureRecordSize + kSignatureMagicSize;
    if (size < tail) {
        ::close(fd);
        return std::nullopt;
    }
    unsigned char buf[tail];
    ssize_t n = ::pread(fd, buf, tail, static_cast<off_t>(size - tail));
    int readErr = errno;
    ::close(fd);
    if (n != static_cast<ssize_t>(tail)) {
        if (error) *error = n < 0 ? readErr : EIO;
        return std::nullopt;
    }
    return ParseTail(buf, size);
}

std::optional<SignatureBlock> FindSignatureBlockIn(const unsigned char* data, uint64_t size) {
    constexpr size_t tail = kSignatureRecordSize + kSignatureMagicSize;
    if (!data || size < tail) return std::nullopt;
    return ParseTail(data + (size - tail), size);
}

std::optional<uint64_t> UnsignedContentSize(const std::string& path) {
    int error = 0;
    if (auto block = FindSignatureBlock(path, &error)) return block->contentSize;
    if (error != 0) return std::nullopt;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

}  // namespace platform

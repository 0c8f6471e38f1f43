/*
 * Writes and reads the payload that follows the setup program. PayloadWriter sends each entry to
 * the file and into a running SHA-256, then closes with a trailer holding length, digest and
 * magic. ReadPayload goes the other way: it finds the trailer from the end of the content, checks
 * the digest, and then lists the entries with their offsets. ReadEntryData and CopyEntryData use
 * those offsets to fetch the data later. The path tests and the PNG header reader are independent
 * helpers for checking input.
 */
#include "kit/package/PackageFormat.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/SignatureBlock.h"

namespace kitpkg {

namespace {

constexpr size_t kChunk = 1 << 16;

// Appends the low bytes of v, lowest first, whatever the machine's own byte order: 300 in 4 bytes
// becomes 2C 01 00 00.
void PutLe(std::string& out, uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

uint64_t GetLe(const char* p, int bytes) {
    uint64_t v = 0;
    // char may be signed, so the cast keeps a byte such as 0x80 from being extended into the
    // higher bits. Widening to 64 bits first makes shifts up to 56 valid.
    for (int k = 0; k < bytes; ++k) v |= uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
    return v;
}

// A kind added to the enum must be added to this list too, or ReadPayload rejects entries of that
// kind as damaged.
bool IsKnownKind(char c) {
    for (Kind k : {Kind::Manifest, Kind::Folder, Kind::File, Kind::Link, Kind::Icon, Kind::Remove})
        if (c == static_cast<char>(k)) return true;
    return false;
}

// Keeps empty parts, which IsSafeRelativeName relies on: "a//b" gives "a", "", "b", and "a/" gives
// "a", "". The result has at least one part, even for an empty string.
std::vector<std::string> SplitPath(const std::string& s) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (true) {
        const size_t next = s.find('/', pos);
        parts.push_back(s.substr(pos, next - pos));
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return parts;
}

}  // namespace

struct PayloadWriter::Hash {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Hash() { EVP_MD_CTX_free(ctx); }
};

// Nothing is escaped, so callers must keep newlines out of keys and values, and '=' out of keys.
std::string EncodeManifest(const Manifest& manifest) {
    std::string out;
    for (const auto& [k, v] : manifest) out += k + "=" + v + "\n";
    return out;
}

Manifest DecodeManifest(const std::string& text) {
    Manifest m;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". A line without '=' is
        // skipped, and a repeated key keeps its last value.
        const size_t eq = line.find('=');
        if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return m;
}

PayloadWriter::PayloadWriter(std::FILE* out) : out_(out), hash_(std::make_unique<Hash>()) {
    ok_ = hash_->ctx && EVP_DigestInit_ex(hash_->ctx, EVP_sha256(), nullptr) == 1;
}

// Defined here, where Hash is a complete type; unique_ptr needs that to delete it.
PayloadWriter::~PayloadWriter() = default;

// Entry bytes go through here, so the file, the digest and the length in size_ stay in step. After
// a failure it does nothing, which is why callers need not check each call.
void PayloadWriter::Put(const void* bytes, size_t size) {
    if (!ok_ || size == 0) return;
    ok_ = std::fwrite(bytes, 1, size, out_) == size && EVP_DigestUpdate(hash_->ctx, bytes, size) == 1;
    size_ += size;
}

// Writes 17 bytes plus the name: 1 for the kind, 4 for the mode, 4 for the name length and 8 for
// the data length. Exactly size bytes of data must follow, or the reader takes the next entry from
// the wrong place.
void PayloadWriter::Header(Kind kind, uint32_t mode, const std::string& name, uint64_t size) {
    std::string h;
    h += static_cast<char>(kind);
    PutLe(h, mode, 4);
    PutLe(h, name.size(), 4);
    h += name;
    PutLe(h, size, 8);
    Put(h.data(), h.size());
}

void PayloadWriter::Add(Kind kind, uint32_t mode, const std::string& name, const std::string& data) {
    Header(kind, mode, name, data.size());
    Put(data.data(), data.size());
}

bool PayloadWriter::AddFile(Kind kind, uint32_t mode, const std::string& name, const std::string& sourcePath) {
    // Opened at the end so that tellg gives the size, which the header needs before any data is
    // written. If the file shrinks meanwhile, the read below fails; bytes added meanwhile are not
    // copied.
    std::ifstream in(sourcePath, std::ios::binary | std::ios::ate);
    if (!in) return ok_ = false;
    const auto size = static_cast<uint64_t>(in.tellg());
    in.seekg(0);
    Header(kind, mode, name, size);
    std::string buf(kChunk, '\0');
    uint64_t left = size;
    while (ok_ && left > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, kChunk));
        if (!in.read(buf.data(), static_cast<std::streamsize>(n))) return ok_ = false;
        Put(buf.data(), n);
        left -= n;
    }
    return ok_;
}

// Call it once, after the last entry, because it finalizes the digest. The trailer is written
// directly and not through Put, since its length and digest cover the entries alone.
bool PayloadWriter::Finish() {
    unsigned char digest[32];
    unsigned int digestSize = 0;
    if (!ok_ || EVP_DigestFinal_ex(hash_->ctx, digest, &digestSize) != 1 || digestSize != sizeof digest) return false;
    std::string trailer;
    PutLe(trailer, size_, 8);
    trailer.append(reinterpret_cast<const char*>(digest), sizeof digest);
    trailer.append(kPayloadMagic, kMagicSize);
    ok_ = std::fwrite(trailer.data(), 1, trailer.size(), out_) == trailer.size();
    return ok_;
}

// Works from the outside in: trailer, digest, entry layout, manifest. Use payload only when the
// result is Ok, because a failure can leave it partly filled; why then holds the reason.
ReadResult ReadPayload(const std::string& path, Payload& payload, std::string& why) {
    payload = {};
    const auto content = platform::UnsignedContentSize(path);
    std::ifstream in(path, std::ios::binary);
    if (!content || !in) {
        why = std::strerror(errno);
        return ReadResult::Unreadable;
    }
    if (*content < kTrailerSize) {
        why = "no payload (the file is too short)";
        return ReadResult::NoPayload;
    }
    char trailer[kTrailerSize];
    in.seekg(static_cast<std::streamoff>(*content - kTrailerSize));
    if (!in.read(trailer, kTrailerSize)) {
        why = "cannot be read";
        return ReadResult::Unreadable;
    }
    // The magic starts at byte 40, after the 8-byte length and the 32-byte digest.
    if (std::memcmp(trailer + 40, kPayloadMagic, kMagicSize) != 0) {
        why = "no payload (no trailer at the end: not a package, or truncated)";
        return ReadResult::NoPayload;
    }
    const uint64_t size = GetLe(trailer, 8);
    // Checked before the subtraction below, which would otherwise wrap. With 1000 bytes of content
    // and a 56-byte trailer, a length of 900 gives a start of 44, and anything above 944 is
    // refused.
    if (size > *content - kTrailerSize) {
        why = "damaged: the payload's length exceeds the file";
        return ReadResult::Damaged;
    }
    payload.start = *content - kTrailerSize - size;

    // The whole payload is hashed before any entry is believed.
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool hashed = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
    in.seekg(static_cast<std::streamoff>(payload.start));
    std::string buf(kChunk, '\0');
    for (uint64_t left = size; hashed && left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, kChunk));
        hashed = static_cast<bool>(in.read(buf.data(), static_cast<std::streamsize>(n))) &&
                 EVP_DigestUpdate(ctx, buf.data(), n) == 1;
        left -= n;
    }
    unsigned char digest[32];
    unsigned int digestSize = 0;
    hashed = hashed && EVP_DigestFinal_ex(ctx, digest, &digestSize) == 1 && digestSize == sizeof digest;
    EVP_MD_CTX_free(ctx);
    if (!hashed || std::memcmp(digest, trailer + 8, sizeof digest) != 0) {
        why = "damaged: the payload does not match its SHA-256";
        return ReadResult::Damaged;
    }

    in.clear();
    in.seekg(static_cast<std::streamoff>(payload.start));
    const uint64_t end = payload.start + size;
    uint64_t pos = payload.start;
    while (pos < end) {
        char head[9];
        // pos never passes end, so end - pos is the number of bytes left. Testing it first keeps
        // the read from running into the trailer.
        if (end - pos < sizeof head || !in.read(head, sizeof head) || !IsKnownKind(head[0])) {
            why = "damaged: bad entry at byte " + std::to_string(pos);
            return ReadResult::Damaged;
        }
        Entry e;
        e.kind = static_cast<Kind>(head[0]);
        e.mode = static_cast<uint32_t>(GetLe(head + 1, 4));
        const uint64_t nameSize = GetLe(head + 5, 4);
        pos += sizeof head;
        char sizeBytes[8];
        // The limit on the name comes first, so the resize below stays small.
        if (nameSize > kMaxNameSize || end - pos < nameSize + 8) {
            why = "damaged: bad entry name at byte " + std::to_string(pos);
            return ReadResult::Damaged;
        }
        e.name.resize(nameSize);
        if (!in.read(e.name.data(), static_cast<std::streamsize>(nameSize)) || !in.read(sizeBytes, 8)) {
            why = "cannot be read";
            return ReadResult::Unreadable;
        }
        pos += nameSize + 8;
        e.size = GetLe(sizeBytes, 8);
        e.offset = pos;
        // Compares with the bytes left instead of adding to pos, because a huge size could
        // overflow the sum.
        if (e.size > end - pos) {
            why = "damaged: entry " + e.name + " runs past the payload";
            return ReadResult::Damaged;
        }
        pos += e.size;
        // Skips the data: entries record where it lies, so listing a large package takes little
        // memory.
        in.seekg(static_cast<std::streamoff>(pos));
        payload.entries.push_back(std::move(e));
    }
    if (payload.entries.empty() || payload.entries.front().kind != Kind::Manifest) {
        why = "damaged: no manifest";
        return ReadResult::Damaged;
    }
    const auto text = ReadEntryData(path, payload.entries.front());
    if (!text) {
        why = "cannot be read";
        return ReadResult::Unreadable;
    }
    payload.manifest = DecodeManifest(*text);
    return ReadResult::Ok;
}

// Loads the whole entry into memory, so it suits small data such as the manifest. The entry should
// come from ReadPayload on the same file, which has checked its size and offset.
std::optional<std::string> ReadEntryData(const std::string& path, const Entry& entry) {
    std::ifstream in(path, std::ios::binary);
    std::string data(entry.size, '\0');
    in.seekg(static_cast<std::streamoff>(entry.offset));
    if (!in || !in.read(data.data(), static_cast<std::streamsize>(entry.size))) return std::nullopt;
    return data;
}

// Streams the data in chunks, writing at the current position of fd, which stays open and belongs
// to the caller. After a failure, part of the data may already be written.
bool CopyEntryData(const std::string& path, const Entry& entry, int fd) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(entry.offset));
    if (!in) return false;
    std::string buf(kChunk, '\0');
    for (uint64_t left = entry.size; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, kChunk));
        if (!in.read(buf.data(), static_cast<std::streamsize>(n))) return false;
        // write may accept fewer bytes than asked, so the loop continues from where it stopped,
        // and a call interrupted by a signal is repeated.
        for (size_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, buf.data() + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += static_cast<size_t>(w);
        }
        left -= n;
    }
    return true;
}

// Bytes are compared as unsigned, so UTF-8 names pass. A trailing or doubled slash fails because
// it leaves an empty part.
bool IsSafeRelativeName(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    for (const auto& part : SplitPath(name))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

bool LinkStaysInside(const std::string& name, const std::string& target) {
    if (target.empty() || target.front() == '/') return false;
    for (unsigned char c : target)
        if (c < 0x20 || c == 0x7F) return false;
    auto parts = SplitPath(name);
    parts.pop_back();  // the link itself: its target is read from its folder
    // Depth counts the folders above the link. For "lib/a/x" it starts at 2, so the target
    // "../../y" goes 1, 0, 1 and passes, while "../../../y" reaches -1 and fails. Testing at each
    // step also refuses a target that climbs out and comes back in.
    int depth = static_cast<int>(parts.size());
    for (const auto& part : SplitPath(target)) {
        if (part.empty() || part == ".") continue;
        depth += part == ".." ? -1 : 1;
        if (depth < 0) return false;
    }
    return true;
}

std::optional<std::pair<uint32_t, uint32_t>> PngSize(const std::string& bytes) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    // The 29 bytes are the 8-byte signature, the chunk's 4-byte length and 4-byte type, and the 13
    // bytes of IHDR data. The type is therefore at 12, the width at 16 and the height at 20.
    if (bytes.size() < 8 + 8 + 13 || bytes.compare(0, 8, kSignature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    auto be32 = [&](size_t at) {
        uint32_t v = 0;
        // PNG stores integers with the highest byte first, unlike the payload: 00 00 01 00 is 256.
        for (int k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
        return v;
    };
    const uint32_t w = be32(16), h = be32(20);
    if (w == 0 || h == 0) return std::nullopt;
    return std::make_pair(w, h);
}

}  // namespace kitpkg

/*
 * Turns a payload into bytes that can follow a program, and finds and decodes them again.
 * EncodePayload writes the settings as a first, specially named entry, then the files, then the
 * trailer. ReadPayload works backwards from the trailer to the start of the body, then walks the
 * entries forwards with Reader. Both directions must agree on field order and widths, so a change
 * to one needs the same change in the other.
 */
#include "SamplePayload.h"

#include <fstream>
#include <sstream>

#include "platform/SignatureBlock.h"

namespace sample {

namespace {
// Leaves out the terminating NUL, which makes 18 bytes; the whole trailer is therefore 26 bytes.
constexpr size_t kMagicSize = sizeof(kPayloadMagic) - 1;
constexpr const char* kSettingsEntry = ".settings";

// Lowest byte first, independent of the machine's byte order: mode 0644 is 0x1A4 and is stored as
// A4 01 00 00.
void PutU32(std::string& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}
void PutU64(std::string& out, uint64_t v) {
    for (int k = 0; k < 8; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}
// An entry takes 16 bytes plus name and data. For ".settings" with 10 bytes of data that is 4 + 9
// + 4 + 8 + 10 = 35.
void PutEntry(std::string& out, const std::string& name, uint32_t mode, const std::string& data) {
    PutU32(out, static_cast<uint32_t>(name.size()));
    out += name;
    PutU32(out, mode);
    PutU64(out, data.size());
    out += data;
}

// Keeps pos_ no greater than the size, so the subtraction in each check cannot wrap. A failed read
// returns false and leaves the position where it was.
class Reader {
public:
    explicit Reader(const std::string& s) : s_(s) {}
    bool U32(uint32_t& v) {
        if (s_.size() - pos_ < 4) return false;
        v = 0;
        for (int k = 0; k < 4; ++k) v |= uint32_t{static_cast<unsigned char>(s_[pos_ + k])} << (8 * k);
        pos_ += 4;
        return true;
    }
    bool U64(uint64_t& v) {
        if (s_.size() - pos_ < 8) return false;
        v = 0;
        for (int k = 0; k < 8; ++k) v |= uint64_t{static_cast<unsigned char>(s_[pos_ + k])} << (8 * k);
        pos_ += 8;
        return true;
    }
    bool Bytes(uint64_t n, std::string& out) {
        // Compares n with what is left instead of adding it to pos_, as a huge n from a damaged
        // file could overflow the sum.
        if (s_.size() - pos_ < n) return false;
        out = s_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    bool Done() const { return pos_ == s_.size(); }

private:
    // Only a reference, so the string must outlive the reader.
    const std::string& s_;
    size_t pos_ = 0;
};
}  // namespace

std::string EncodePayload(const Payload& payload) {
    std::string body;
    std::string settings;
    for (const auto& [k, v] : payload.settings) settings += k + "=" + v + "\n";
    PutEntry(body, kSettingsEntry, 0644, settings);
    for (const auto& f : payload.files) PutEntry(body, f.name, f.mode, f.data);
    std::string out = body;
    PutU64(out, body.size());
    out.append(kPayloadMagic, kMagicSize);
    return out;
}

std::optional<Payload> ReadPayload(const std::string& packagePath) {
    auto contentSize = platform::UnsignedContentSize(packagePath);
    // Guarantees room for the trailer, which keeps the subtractions below from going under zero.
    if (!contentSize || *contentSize < 8 + kMagicSize) return std::nullopt;
    std::ifstream in(packagePath, std::ios::binary);
    if (!in) return std::nullopt;
    std::string tail(8 + kMagicSize, '\0');
    in.seekg(static_cast<std::streamoff>(*contentSize - tail.size()));
    if (!in.read(tail.data(), static_cast<std::streamsize>(tail.size()))) return std::nullopt;
    if (tail.compare(8, kMagicSize, kPayloadMagic) != 0) return std::nullopt;
    uint64_t size = 0;
    for (int k = 0; k < 8; ++k) size |= uint64_t{static_cast<unsigned char>(tail[k])} << (8 * k);
    if (size > *contentSize - tail.size()) return std::nullopt;
    std::string body(size, '\0');
    // With 1000 bytes of content and a body of 100, the body starts at 1000 - 26 - 100 = 874.
    in.seekg(static_cast<std::streamoff>(*contentSize - tail.size() - size));
    if (!in.read(body.data(), static_cast<std::streamsize>(size))) return std::nullopt;

    Payload payload;
    Reader r(body);
    while (!r.Done()) {
        uint32_t nameSize = 0, mode = 0;
        uint64_t dataSize = 0;
        std::string name, data;
        if (!r.U32(nameSize) || !r.Bytes(nameSize, name) || !r.U32(mode) || !r.U64(dataSize) ||
            !r.Bytes(dataSize, data))
            return std::nullopt;
        // This name is reserved: its data becomes settings and is not listed among the files. Each
        // line is split at its first '=', so values may contain more of them.
        if (name == kSettingsEntry) {
            std::stringstream ss(data);
            std::string line;
            while (std::getline(ss, line)) {
                auto eq = line.find('=');
                if (eq != std::string::npos) payload.settings[line.substr(0, eq)] = line.substr(eq + 1);
            }
        } else {
            payload.files.push_back({name, data, mode});
        }
    }
    return payload;
}

}  // namespace sample

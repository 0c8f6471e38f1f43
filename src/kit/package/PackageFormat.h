#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The payload appended to online-installer-setup (see docs/KIT-PACKAGE.md):
//   setup program | entries | trailer | [signature block]
// entry:   kind (1 byte) | mode (u32) | name length (u32) | name | data length (u64) | data
// trailer: payload length (u64) | SHA-256 of the entries (32 bytes) | kPayloadMagic
// Integers are little-endian. The same layout carries an uninstaller's record.
namespace kitpkg {

inline constexpr char kPayloadMagic[] = "OI-KIT-PACKAGE1\n";
inline constexpr size_t kMagicSize = sizeof(kPayloadMagic) - 1;  // 16
inline constexpr size_t kTrailerSize = 8 + 32 + kMagicSize;
inline constexpr uint32_t kMaxNameSize = 4096;

enum class Kind : char {
    Manifest = 'M',  // "key=value" lines: role, name, id, version, exe, ...
    Folder = 'D',    // name: a folder of the product, relative
    File = 'F',      // name: a file of the product, relative; data: its bytes
    Link = 'L',      // name: a link of the product, relative; data: its target
    Icon = 'I',      // data: the PNG
    Remove = 'R',    // uninstaller only: an absolute path it removes (mode: file type bits)
};

struct Entry {
    Kind kind = Kind::File;
    uint32_t mode = 0;
    std::string name;
    uint64_t size = 0;
    uint64_t offset = 0;  // of the data in the package file
};

using Manifest = std::map<std::string, std::string>;

std::string EncodeManifest(const Manifest& manifest);
Manifest DecodeManifest(const std::string& text);

// Appends entries and then the trailer to out; any failure sticks and makes
// Finish answer false.
class PayloadWriter {
public:
    explicit PayloadWriter(std::FILE* out);
    ~PayloadWriter();
    PayloadWriter(const PayloadWriter&) = delete;
    PayloadWriter& operator=(const PayloadWriter&) = delete;

    void Add(Kind kind, uint32_t mode, const std::string& name, const std::string& data);
    // The data streamed from sourcePath; false (and the writer failed) when
    // it cannot be read.
    bool AddFile(Kind kind, uint32_t mode, const std::string& name, const std::string& sourcePath);
    bool Finish();

private:
    void Put(const void* bytes, size_t size);
    void Header(Kind kind, uint32_t mode, const std::string& name, uint64_t size);

    std::FILE* out_;
    struct Hash;
    std::unique_ptr<Hash> hash_;
    uint64_t size_ = 0;
    bool ok_ = true;
};

// A package's payload as found at the end of its content (a signature block
// after it is skipped).
struct Payload {
    uint64_t start = 0;  // where the setup program's own bytes end
    std::vector<Entry> entries;
    Manifest manifest;  // of the first Manifest entry
};

enum class ReadResult { Ok, Unreadable, NoPayload, Damaged };

// Reads and checks (length, hash, entry layout) the payload of path.
ReadResult ReadPayload(const std::string& path, Payload& payload, std::string& why);

// The data of an entry, read from the package file.
std::optional<std::string> ReadEntryData(const std::string& path, const Entry& entry);
// Copies an entry's data into fd; false on a read or write failure.
bool CopyEntryData(const std::string& path, const Entry& entry, int fd);

// A product path inside the install folder: relative, '/'-separated, no
// empty, "." or ".." part, no control character.
bool IsSafeRelativeName(const std::string& name);
// A link at name (relative) with this target stays inside the folder when
// resolved by its text alone: a relative target never climbing above the top.
bool LinkStaysInside(const std::string& name, const std::string& target);

// Width and height from a PNG's signature and IHDR chunk.
std::optional<std::pair<uint32_t, uint32_t>> PngSize(const std::string& bytes);

}  // namespace kitpkg

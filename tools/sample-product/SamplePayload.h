#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The payload the sample installer carries: appended to the installer
// program, before any signature block. Entries, then a trailer of the
// payload's size (8 bytes, little-endian) and kPayloadMagic.
namespace sample {

inline constexpr char kPayloadMagic[] = "OI-SAMPLE-PAYLOAD\n";

struct PayloadFile {
    std::string name;  // file name inside the install folder
    std::string data;
    uint32_t mode = 0644;
};

struct Payload {
    // Installer settings (see SampleInstaller.cpp): product_name,
    // process_name, version, run_ms, exit_code, netframe, stop_file,
    // registry_folder.
    std::map<std::string, std::string> settings;
    std::vector<PayloadFile> files;
};

// The bytes to append to an installer program.
std::string EncodePayload(const Payload& payload);

// The payload of a package file; nothing when it has none or it is damaged.
std::optional<Payload> ReadPayload(const std::string& packagePath);

}  // namespace sample

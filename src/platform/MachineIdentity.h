#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// What identifies this machine to the reporting library: the system volume and
// the first real network adapter.
class MachineIdentity {
public:
    virtual ~MachineIdentity() = default;
    // UUID of the root file system, else the content of /etc/machine-id;
    // empty when neither can be read.
    virtual std::string VolumeGuid() const = 0;
    // 32-bit serial number of the system volume (the first eight hexadecimal
    // digits of VolumeGuid); 0 when unknown.
    virtual uint32_t VolumeSerial() const = 0;
    // Hardware address of the first non-virtual Ethernet or wireless
    // interface, by interface name; nothing when there is none.
    virtual std::optional<std::array<uint8_t, 6>> AdapterAddress() const = 0;
};

class LinuxMachineIdentity final : public MachineIdentity {
public:
    std::string VolumeGuid() const override;
    uint32_t VolumeSerial() const override;
    std::optional<std::array<uint8_t, 6>> AdapterAddress() const override;
};

// "1a2b3c4d-..." -> 0x1A2B3C4D (dashes ignored); 0 when there are fewer than
// eight hexadecimal digits at the start.
uint32_t SerialOfVolumeGuid(const std::string& guid);
// "aa:bb:cc:dd:ee:ff" -> bytes; nothing for any other form.
std::optional<std::array<uint8_t, 6>> ParseHardwareAddress(const std::string& text);

}  // namespace platform

#pragma once
#include "platform/MachineIdentity.h"
#include "platform/Os.h"

namespace fakes {

// Fixed machine identity; installs itself into platform::Os() for its
// lifetime (the previous one comes back afterwards).
class FakeMachineIdentity final : public platform::MachineIdentity {
public:
    FakeMachineIdentity();
    ~FakeMachineIdentity() override;
    FakeMachineIdentity(const FakeMachineIdentity&) = delete;
    FakeMachineIdentity& operator=(const FakeMachineIdentity&) = delete;

    std::string VolumeGuid() const override { return volumeGuid; }
    uint32_t VolumeSerial() const override { return volumeSerial; }
    std::optional<std::array<uint8_t, 6>> AdapterAddress() const override { return adapter; }

    std::string volumeGuid = "3f2a9c1e-7b4d-4e8a-9c21-5d6e7f809a1b";
    uint32_t volumeSerial = 0x3F2A9C1E;
    std::optional<std::array<uint8_t, 6>> adapter = std::array<uint8_t, 6>{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

private:
    platform::MachineIdentity* saved_;
};

}  // namespace fakes

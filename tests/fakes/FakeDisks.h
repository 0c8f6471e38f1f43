#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Disks.h"
#include "platform/Os.h"

namespace fakes {

// Drives described by the test; installs itself into platform::Os() for its
// lifetime. A path belongs to the drive with the longest mount point that
// holds it; "/" is used when none does.
class FakeDisks final : public platform::Disks {
public:
    struct Drive {
        std::string mountPoint;
        std::optional<uint64_t> freeBytes;  // nothing: cannot be read
        bool fixed = true;
        int busType = platform::kBusSata;
    };

    FakeDisks();
    ~FakeDisks() override;
    FakeDisks(const FakeDisks&) = delete;
    FakeDisks& operator=(const FakeDisks&) = delete;

    std::optional<uint64_t> FreeBytes(const std::string& path) override;
    std::string MountPointOf(const std::string& path) override;
    std::vector<std::string> FixedDrives() override;
    int GetDriveBusType(const std::string& mountPoint) override;

    // Thread-safe changes while code under test runs.
    void SetDrives(std::vector<Drive> drives);
    void SetFree(const std::string& mountPoint, std::optional<uint64_t> freeBytes);

private:
    platform::Disks* saved_;
    std::mutex mutex_;
    std::vector<Drive> drives_;
};

}  // namespace fakes

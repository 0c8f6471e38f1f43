#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Registry;

// Storage bus types as the system reports them; only 7 (USB) matters to
// the callers.
enum BusType : int {
    kBusUnknown = 0,
    kBusScsi = 1,
    kBusAta = 3,
    kBusUsb = 7,
    kBusSata = 11,
    kBusSd = 12,
    kBusVirtual = 14,
    kBusFileBackedVirtual = 15,
    kBusNvme = 17,
};

// Mounted file systems and their free space. A "drive" is a mount point.
class Disks {
public:
    virtual ~Disks() = default;
    // Bytes available to the caller on the file system that holds path (or
    // its nearest existing parent); nothing when that cannot be read.
    virtual std::optional<uint64_t> FreeBytes(const std::string& path) = 0;
    // The mount point of the file system that holds path; "/" at worst.
    virtual std::string MountPointOf(const std::string& path) = 0;
    // Mount points of writable file systems on block devices that are not
    // removable, one per device. USB hard disks are among them.
    virtual std::vector<std::string> FixedDrives() = 0;
    // The bus of the disk under a mount point; kBusUnknown when unknown.
    virtual int GetDriveBusType(const std::string& mountPoint) = 0;
};

// Reads /proc/self/mountinfo and /sys; tests give other roots.
class LinuxDisks final : public Disks {
public:
    explicit LinuxDisks(std::string mountInfo = "/proc/self/mountinfo", std::string sysRoot = "/sys");
    std::optional<uint64_t> FreeBytes(const std::string& path) override;
    std::string MountPointOf(const std::string& path) override;
    std::vector<std::string> FixedDrives() override;
    int GetDriveBusType(const std::string& mountPoint) override;

private:
    std::string mountInfo_;
    std::string sysRoot_;
};

// One line of mountinfo.
struct MountEntry {
    std::string devNumber;   // "major:minor"
    std::string root;        // folder of the file system mounted there
    std::string mountPoint;  // octal escapes (\040 ...) decoded
    std::string fsType;
    std::string source;
    bool readOnly = false;
};
std::vector<MountEntry> ParseMountInfo(const std::string& text);

// The fixed drive, not on a USB bus, with the most free space (strictly more
// than any before it, in FixedDrives order); fallback when none has any.
std::string RoomiestFixedDrive(Disks& disks, const std::string& fallback);

// path moved from the drive fromMount to the drive toMount, keeping the rest
// of the path ("/home/u/Apps" from "/" to "/data" is "/data/home/u/Apps");
// path unchanged when it is not under fromMount.
std::string RebaseOnDrive(const std::string& path, const std::string& fromMount, const std::string& toMount);

// The system's list of file operations pending for the next restart:
// HKLM "SYSTEM\CurrentControlSet\Control\Session Manager" multi-string
// "PendingFileRenameOperations": its non-empty strings (pairs of source and
// target, where an empty target means a deletion); empty when missing.
std::vector<std::string> PendingFileRenameOperations(Registry& registry);
inline constexpr const char* kSessionManagerKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
inline constexpr const char* kPendingRenameValue = "PendingFileRenameOperations";

}  // namespace platform

#include "platform/Disks.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fakes/FakeDisks.h"
#include "fakes/FakeOs.h"

namespace {
namespace fs = std::filesystem;

// Parent folders come first because a stream does not create them. The stream is a temporary, so
// the text is written out and the file closed by the end of the statement, before a following step
// reads the tree.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::trunc) << text;
}

TEST(DisksTest, FreeSpaceAndMountPointsOnThisMachine) {
    platform::LinuxDisks disks;
    fakes::TempDir dir;
    auto free = disks.FreeBytes(dir.path());
    ASSERT_TRUE(free.has_value());
    struct statvfs st {};
    ASSERT_EQ(::statvfs(dir.path().c_str(), &st), 0);
    EXPECT_GT(*free, 0u);
    EXPECT_EQ(disks.FreeBytes(dir.path() + "/not/yet/made").has_value(), true) << "the nearest existing parent counts";

    EXPECT_EQ(disks.MountPointOf("/"), "/");
    // /proc is a mount of its own inside "/", so the deeper mount point has to win. The next line
    // expects the same for an entry that does not exist.
    EXPECT_EQ(disks.MountPointOf("/proc/self/status"), "/proc");
    EXPECT_EQ(disks.MountPointOf("/proc/no/such/entry"), "/proc");
    // The temp folder's mount point differs between machines, so two answers are compared with
    // each other: the missing tail must not change the result.
    EXPECT_EQ(disks.MountPointOf(dir.path()), disks.MountPointOf(dir.path() + "/not/yet/made"));
    // Every fixed drive is a mount point of this machine with readable free space.
    for (const auto& drive : disks.FixedDrives()) {
        SCOPED_TRACE(drive);
        // Other calls take a drive by its mount point, so a listed drive has to map to itself. The
        // loop checks nothing when the list is empty, as it can be in a container whose root is no
        // block device.
        EXPECT_EQ(disks.MountPointOf(drive), drive);
        EXPECT_TRUE(disks.FreeBytes(drive).has_value());
    }
    // /proc has no block device behind it, so there is no bus to find.
    EXPECT_EQ(disks.GetDriveBusType("/proc"), platform::kBusUnknown);
}

// The lines carry one, two and no optional fields before the lone "-", so the file system type and
// source have no fixed column and must be counted from that dash.
TEST(DisksTest, ParsesMountInfo) {
    const std::string text =
        "27 1 253:0 / / rw,relatime shared:1 - ext4 /dev/mapper/root rw\n"
        "31 27 8:2 / /mnt/data\\040disk ro,relatime shared:5 master:2 - ext4 /dev/sda2 rw\n"
        "32 27 8:2 /sub\\134x /srv/bind\\011tab rw - ext4 /dev/sda2 rw\n"
        "broken line\n";
    auto mounts = platform::ParseMountInfo(text);
    // The broken line is dropped without spoiling the three good ones.
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].devNumber, "253:0");
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].fsType, "ext4");
    EXPECT_EQ(mounts[0].source, "/dev/mapper/root");
    EXPECT_FALSE(mounts[0].readOnly);
    // mountinfo writes special characters as a backslash and three octal digits: \040 is 32, a
    // blank; \134 is 92, a backslash; \011 is 9, a tab. Mount point and root both need decoding.
    EXPECT_EQ(mounts[1].mountPoint, "/mnt/data disk");
    // This mount says "ro" in its own options while the options after the source say "rw"; the
    // mount's own "ro" is enough.
    EXPECT_TRUE(mounts[1].readOnly);
    EXPECT_EQ(mounts[1].fsType, "ext4") << "optional fields are skipped";
    EXPECT_EQ(mounts[2].root, "/sub\\x");
    EXPECT_EQ(mounts[2].mountPoint, "/srv/bind\ttab");
}

// A machine described in a fake /sys and mountinfo: an NVMe disk under an
// encrypted root, a SATA disk with two partitions (one also bound elsewhere),
// a USB hard disk, a USB stick, a read-only loop image and a tmpfs.
class FakeSysDisksTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path sys = dir.path() + "/sys";
        const fs::path devices = sys / "devices";
        const fs::path sata = devices / "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
        const fs::path usbDisk =
            devices / "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
        const fs::path stick = devices / "pci0000:00/0000:00:14.0/usb2/2-2/2-2:1.0/host7/target7:0:0/7:0:0:0/block/sdc";
        const fs::path nvme = devices / "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1";
        const fs::path dm = devices / "virtual/block/dm-0";
        const fs::path loop = devices / "virtual/block/loop0";
        Write(sata / "removable", "0\n");
        Write(sata / "sda1/partition", "1\n");
        Write(sata / "sda2/partition", "2\n");
        Write(usbDisk / "removable", "0\n");
        Write(usbDisk / "sdb1/partition", "1\n");
        Write(stick / "removable", "1\n");
        Write(stick / "sdc1/partition", "1\n");
        Write(nvme / "removable", "0\n");
        Write(nvme / "nvme0n1p2/partition", "2\n");
        Write(dm / "removable", "0\n");
        fs::create_directories(dm / "slaves");
        fs::create_directory_symlink(fs::relative(nvme / "nvme0n1p2", dm / "slaves"), dm / "slaves/nvme0n1p2");
        Write(loop / "removable", "0\n");
        const fs::path block = sys / "dev/block";
        fs::create_directories(block);
        auto link = [&](const char* number, const fs::path& target) {
            fs::create_directory_symlink(fs::relative(target, block), block / number);
        };
        link("8:1", sata / "sda1");
        link("8:2", sata / "sda2");
        link("8:17", usbDisk / "sdb1");
        link("8:33", stick / "sdc1");
        link("259:2", nvme / "nvme0n1p2");
        link("253:0", dm);
        link("7:0", loop);
        Write(dir.path() + "/mountinfo",
              "27 1 253:0 / / rw,relatime - ext4 /dev/mapper/root rw\n"
              "30 27 8:1 / /boot rw - ext4 /dev/sda1 rw\n"
              "32 27 8:2 /sub /srv/bind rw - ext4 /dev/sda2 rw\n"
              "31 27 8:2 / /mnt/data\\040disk rw - ext4 /dev/sda2 rw\n"
              "33 27 8:17 / /media/u/Backup rw - ext4 /dev/sdb1 rw\n"
              "34 27 8:33 / /media/u/STICK rw - vfat /dev/sdc1 rw\n"
              "35 27 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
              "36 27 0:25 / /tmp rw - tmpfs tmpfs rw\n");
    }
    fakes::TempDir dir;
};

// The expected order is that of the mountinfo lines, not the alphabet: "/mnt/data disk" comes
// before "/media/u/Backup".
TEST_F(FakeSysDisksTest, FixedDrivesAreWritableNonRemovableBlockDevices) {
    platform::LinuxDisks disks(dir.path() + "/mountinfo", dir.path() + "/sys");
    // The USB hard disk counts as fixed (its bus tells it apart); the stick,
    // the read-only image and the tmpfs do not; a device counts once, at the
    // mount that shows its root.
    EXPECT_EQ(disks.FixedDrives(), (std::vector<std::string>{"/", "/boot", "/mnt/data disk", "/media/u/Backup"}));
}

TEST_F(FakeSysDisksTest, BusTypes) {
    platform::LinuxDisks disks(dir.path() + "/mountinfo", dir.path() + "/sys");
    struct Row {
        const char* mount;
        int bus;
    };
    // "/" is traced from 253:0 to dm-0, through its slaves link to nvme0n1p2, and so to NVMe.
    // "/not/mounted" lies below "/" yet gets no bus: the argument must be a mount point itself,
    // not just a path on one.
    const Row rows[] = {
        {"/", platform::kBusNvme},  // through the mapper to its disk
        {"/boot", platform::kBusSata},
        {"/mnt/data disk", platform::kBusSata},
        {"/media/u/Backup", platform::kBusUsb},
        {"/media/u/STICK", platform::kBusUsb},
        {"/snap/core/1", platform::kBusFileBackedVirtual},
        {"/tmp", platform::kBusUnknown},
        {"/not/mounted", platform::kBusUnknown},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mount);
        EXPECT_EQ(disks.GetDriveBusType(row.mount), row.bus);
    }
}

TEST(RoomiestFixedDriveTest, PicksTheFixedNonUsbDriveWithTheMostSpace) {
    using Drive = fakes::FakeDisks::Drive;
    constexpr uint64_t GB = 1ull << 30;
    struct Row {
        const char* what;
        std::vector<Drive> drives;
        std::string expected;
    };
    const Row rows[] = {
        {"most space wins", {{"/", 10 * GB}, {"/data", 500 * GB}, {"/home", 20 * GB}}, "/data"},
        {"USB disks are never chosen", {{"/", 10 * GB}, {"/media/usb", 900 * GB, true, platform::kBusUsb}}, "/"},
        {"removable drives are not fixed", {{"/", 10 * GB}, {"/media/card", 900 * GB, false}}, "/"},
        {"a tie keeps the first", {{"/a", 5 * GB}, {"/b", 5 * GB}}, "/a"},
        {"unreadable space is skipped", {{"/a", std::nullopt}, {"/b", 1}}, "/b"},
        {"no drive with space keeps the path's drive", {{"/a", 0}, {"/b", std::nullopt}}, "/home"},
        {"no drives at all", {}, "/home"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fakes::FakeDisks disks;
        disks.SetDrives(row.drives);
        EXPECT_EQ(platform::RoomiestFixedDrive(*platform::Os().disks, "/home"), row.expected);
    }
}

TEST(RebaseOnDriveTest, KeepsThePathBelowTheDrive) {
    struct Row {
        const char *path, *from, *to, *result;
    };
    // "/" is the special case on both sides. As the source it leaves the whole path to append; as
    // the target it must not double the slash: "/mnt/small/Apps" less "/mnt/small" is "/Apps", not
    // "//Apps". A prefix counts only up to a whole folder name, so "/mnt/smaller" stays as it is.
    const Row rows[] = {
        {"/home/u/Apps/Arbelo", "/", "/data", "/data/home/u/Apps/Arbelo"},
        {"/mnt/small/Apps", "/mnt/small", "/", "/Apps"},
        {"/mnt/small/Apps", "/mnt/small", "/mnt/big disk", "/mnt/big disk/Apps"},
        {"/mnt/small", "/mnt/small", "/data", "/data"},
        {"/mnt/smaller/Apps", "/mnt/small", "/data", "/mnt/smaller/Apps"},  // not on that drive
        {"/home/u", "/", "/", "/home/u"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(platform::RebaseOnDrive(row.path, row.from, row.to), row.result);
    }
}

TEST(FakeDisksTest, PathsBelongToTheLongestMountPoint) {
    fakes::FakeDisks disks;
    disks.SetDrives({{"/", 100}, {"/home", 200}, {"/home/u/big", 300}});
    // "/home/u/big" is a prefix of the text "/home/u/bigger/x" but not a parent folder of it, so
    // the next shorter mount point applies.
    EXPECT_EQ(disks.MountPointOf("/home/u/bigger/x"), "/home");
    EXPECT_EQ(disks.MountPointOf("/home/u/big/x"), "/home/u/big");
    EXPECT_EQ(disks.FreeBytes("/usr/bin"), 100u);
    disks.SetFree("/home", std::nullopt);
    // Unreadable space on /home stays unreadable; the query does not fall back to the 100 bytes of
    // "/".
    EXPECT_FALSE(disks.FreeBytes("/home/u").has_value());
}

TEST(PendingRestartTest, ReadsTheRenameListFromTheRegistryStore) {
    fakes::FakeOs os;
    auto& reg = *platform::Os().registry;
    EXPECT_TRUE(platform::PendingFileRenameOperations(reg).empty()) << "no key";
    ASSERT_TRUE(reg.CreateKey(platform::Hive::LocalMachine, platform::kSessionManagerKey));
    // Pairs of source and target; an empty target means "delete".
    ASSERT_TRUE(reg.SetMultiString(platform::Hive::LocalMachine, platform::kSessionManagerKey,
                                   platform::kPendingRenameValue,
                                   {"\\??\\/opt/Corvalight/Arbelo Picture Reader/old.dll", "", "\\??\\/opt/Other/a.tmp",
                                    "\\??\\/opt/Other/a.dll"}));
    EXPECT_EQ(platform::PendingFileRenameOperations(reg),
              (std::vector<std::string>{"\\??\\/opt/Corvalight/Arbelo Picture Reader/old.dll", "\\??\\/opt/Other/a.tmp",
                                        "\\??\\/opt/Other/a.dll"}));
}

}  // namespace

#include "platform/Disks.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/Registry.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// The mount table writes blanks and other special characters as a backslash and three octal
// digits: "\040" is 0 * 64 + 4 * 8 + 0 = 32, a blank.
std::string DecodeOctal(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        auto octal = [&](size_t k, char hi) { return s[k] >= '0' && s[k] <= hi; };
        // The first digit may be at most 3, which keeps the value within one byte (377 is 255).
        // Anything else stays as it is, including a backslash too close to the end.
        if (s[i] == '\\' && s.size() - i >= 4 && octal(i + 1, '3') && octal(i + 2, '7') && octal(i + 3, '7')) {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A file that cannot be opened gives an empty text, which the callers see as a table without
// mounts.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The nearest existing folder at or above path, made absolute and canonical.
std::string ExistingAncestor(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path.empty() ? "." : path, ec);
    if (ec) return "/";
    p = p.lexically_normal();
    // Climbs until something exists: for "/data/new/app" with only "/data" present the result is
    // "/data". Links are resolved, because mount points have to be compared with the real path.
    while (!p.empty()) {
        if (fs::exists(p, ec)) {
            auto c = fs::canonical(p, ec);
            return ec ? p.string() : c.string();
        }
        // The root is its own parent, so without this stop the loop might never end.
        if (p == p.root_path()) break;
        p = p.parent_path();
    }
    return "/";
}

bool Under(const std::string& path, const std::string& mountPoint) {
    if (mountPoint == "/") return true;
    return path == mountPoint ||
           (path.size() > mountPoint.size() && path.compare(0, mountPoint.size(), mountPoint) == 0 &&
            path[mountPoint.size()] == '/');
}

// The sysfs folder of the disk (not the partition, not the mapper) that
// carries a block device number; empty when there is none.
std::string DiskFolder(const std::string& sysRoot, const std::string& devNumber) {
    std::error_code ec;
    fs::path dev = fs::canonical(fs::path(sysRoot) / "dev" / "block" / devNumber, ec);
    if (ec) return {};
    // Each round goes one layer down, say from an encrypted volume to the partition below it. The
    // limit keeps the walk finite.
    for (int depth = 0; depth < 8; ++depth) {
        // A partition's folder lies inside that of its disk, so the parent is the disk.
        if (fs::exists(dev / "partition", ec)) dev = dev.parent_path();
        fs::path slaves = dev / "slaves";
        fs::path next;
        if (fs::is_directory(slaves, ec)) {
            for (const auto& e : fs::directory_iterator(slaves, ec)) {
                // Follows the first lower device that resolves; a volume spread over several disks
                // is thus judged by one of them.
                next = fs::canonical(e.path(), ec);
                if (!ec) break;
                next.clear();
            }
        }
        if (next.empty()) return dev.string();
        dev = next;
    }
    return dev.string();
}

int BusOfDeviceFolder(const std::string& folder) {
    // The tests run from special to general, as the first match wins: the path of a USB or SATA
    // disk also contains "/host" and would otherwise be taken for SCSI.
    auto has = [&](const char* part) { return folder.find(part) != std::string::npos; };
    if (folder.empty()) return kBusUnknown;
    if (has("/usb")) return kBusUsb;
    if (has("/nvme")) return kBusNvme;
    if (has("/mmc")) return kBusSd;
    if (has("/virtio")) return kBusVirtual;
    if (has("/block/loop")) return kBusFileBackedVirtual;
    if (has("/ata")) return kBusSata;
    if (has("/host")) return kBusScsi;
    return kBusUnknown;
}

// Major number 0 belongs to file systems without a block device, such as tmpfs or proc.
bool IsBlockDevice(const std::string& devNumber) { return devNumber.rfind("0:", 0) != 0; }

}  // namespace

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
    std::vector<MountEntry> out;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::stringstream ss(line);
        std::vector<std::string> f;
        std::string w;
        while (ss >> w) f.push_back(w);
        if (f.size() < 10) continue;
        // A varying number of optional fields starts at index 6 and ends with "-". In "25 1 8:1 /
        // /data rw shared:5 - ext4 /dev/sda1 rw" the dash is at 7, so the type is field 8 and the
        // source field 9.
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-") ++dash;
        if (dash + 2 >= f.size()) continue;
        MountEntry e;
        e.devNumber = f[2];
        e.root = DecodeOctal(f[3]);
        e.mountPoint = DecodeOctal(f[4]);
        std::stringstream opts(f[5]);
        std::string o;
        while (std::getline(opts, o, ','))
            if (o == "ro") e.readOnly = true;
        e.fsType = f[dash + 1];
        e.source = DecodeOctal(f[dash + 2]);
        out.push_back(std::move(e));
    }
    return out;
}

LinuxDisks::LinuxDisks(std::string mountInfo, std::string sysRoot)
    : mountInfo_(std::move(mountInfo)), sysRoot_(std::move(sysRoot)) {}

std::optional<uint64_t> LinuxDisks::FreeBytes(const std::string& path) {
    struct statvfs st {};
    // The path need not exist yet; its nearest existing folder lies on the file system that would
    // receive it.
    if (::statvfs(ExistingAncestor(path).c_str(), &st) != 0) return std::nullopt;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Both are widened
    // before multiplying.
    return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

std::string LinuxDisks::MountPointOf(const std::string& path) {
    const std::string real = ExistingAncestor(path);
    // The longest mount point above the path wins, so "/data/x" belongs to "/data" and not to "/".
    // Among equal ones the last in the table wins, as a later mount hides the earlier.
    std::string best = "/";
    for (const auto& m : ParseMountInfo(ReadFile(mountInfo_)))
        if (Under(real, m.mountPoint) && m.mountPoint.size() >= best.size()) best = m.mountPoint;
    return best;
}

std::vector<std::string> LinuxDisks::FixedDrives() {
    // One mount per device: the one showing the file system's root, else the
    // shortest mount point.
    std::map<std::string, const MountEntry*> chosen;
    // The map sorts by device number, so this list keeps the order of the mount table for the
    // result.
    std::vector<std::string> order;
    // chosen points into this vector, which therefore must not change until the result is built.
    auto mounts = ParseMountInfo(ReadFile(mountInfo_));
    for (const auto& m : mounts) {
        if (m.readOnly || !IsBlockDevice(m.devNumber)) continue;
        const std::string disk = DiskFolder(sysRoot_, m.devNumber);
        // A disk without a readable "removable" file gives an empty line and counts as fixed.
        if (disk.empty() || FirstLine(disk + "/removable") == "1") continue;
        auto it = chosen.find(m.devNumber);
        if (it == chosen.end()) {
            chosen[m.devNumber] = &m;
            order.push_back(m.devNumber);
            continue;
        }
        const MountEntry* old = it->second;
        // A mount of "/" at "/mnt/data" beats one of the subfolder "/sub" at "/a", although its
        // path is longer; length decides only between mounts that are alike in this.
        bool better = (m.root == "/" && old->root != "/") ||
                      ((m.root == "/") == (old->root == "/") && m.mountPoint.size() < old->mountPoint.size());
        if (better) it->second = &m;
    }
    std::vector<std::string> out;
    for (const auto& dev : order) out.push_back(chosen[dev]->mountPoint);
    return out;
}

int LinuxDisks::GetDriveBusType(const std::string& mountPoint) {
    std::string devNumber;
    for (const auto& m : ParseMountInfo(ReadFile(mountInfo_)))
        if (m.mountPoint == mountPoint) devNumber = m.devNumber;
    if (devNumber.empty() || !IsBlockDevice(devNumber)) return kBusUnknown;
    return BusOfDeviceFolder(DiskFolder(sysRoot_, devNumber));
}

// Skips USB disks, which FixedDrives may list. The fallback stays when no drive reports more than
// 0 free bytes, and on a tie the earlier drive is kept.
std::string RoomiestFixedDrive(Disks& disks, const std::string& fallback) {
    std::string candidate = fallback;
    uint64_t best = 0;
    for (const auto& drive : disks.FixedDrives()) {
        if (disks.GetDriveBusType(drive) == kBusUsb) continue;
        auto free = disks.FreeBytes(drive);
        if (free && *free > best) {
            best = *free;
            candidate = drive;
        }
    }
    return candidate;
}

std::string RebaseOnDrive(const std::string& path, const std::string& fromMount, const std::string& toMount) {
    if (!Under(path, fromMount)) return path;
    // With "/data" as fromMount, "/data/app/x" leaves "app/x", which "/mnt/big" turns into
    // "/mnt/big/app/x". The extra 1 skips the slash, and min covers a path equal to fromMount,
    // where it would point past the end.
    std::string rest = fromMount == "/" ? path.substr(1) : path.substr(std::min(path.size(), fromMount.size() + 1));
    if (toMount == "/") return "/" + rest;
    return rest.empty() ? toMount : toMount + "/" + rest;
}

// Dropping the empty entries means the result no longer pairs sources with targets; it only tells
// which paths are involved. A missing value gives an empty list.
std::vector<std::string> PendingFileRenameOperations(Registry& registry) {
    std::vector<std::string> out;
    auto list = registry.GetMultiString(Hive::LocalMachine, kSessionManagerKey, kPendingRenameValue);
    if (!list) return out;
    // Every entry counts: an empty target ("delete at restart") does not end the list.
    for (const auto& entry : *list)
        if (!entry.empty()) out.push_back(entry);
    return out;
}

}  // namespace platform

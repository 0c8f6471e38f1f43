/*
 * Derives a volume identifier, a 32-bit serial and a network hardware address from /proc, /dev,
 * /sys and /etc. The volume path runs from the device number mounted at "/" to the by-uuid link
 * that leads to the same device, with the machine id as fallback; the serial is cut from whichever
 * text results. Nothing is cached, so each call reads the system again, and a source that cannot
 * be read gives an empty result instead of an error.
 */
#include "platform/MachineIdentity.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

// Device number of the file system mounted at "/", from mountinfo.
std::optional<dev_t> RootDevice() {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, devno, root, mountPoint;
        if (!(fields >> id >> parent >> devno >> root >> mountPoint)) continue;
        if (mountPoint != "/") continue;
        unsigned maj = 0, min = 0;
        // Major number 0 belongs to file systems without a block device of their own, such as
        // overlay or tmpfs. No by-uuid link can match those, so VolumeGuid falls back to the
        // machine id.
        if (std::sscanf(devno.c_str(), "%u:%u", &maj, &min) != 2 || maj == 0) return std::nullopt;
        return makedev(maj, min);
    }
    return std::nullopt;
}

std::string RootFileSystemUuid() {
    auto dev = RootDevice();
    if (!dev) return {};
    std::error_code ec;
    for (fs::directory_iterator it("/dev/disk/by-uuid", ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        // stat follows the link, so st_rdev is the number of the device behind it, while the
        // link's own name is the UUID.
        if (stat(it->path().c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == *dev)
            return it->path().filename().string();
    }
    return {};
}

}  // namespace

// Stops at the first character that is neither a dash nor a hexadecimal digit. The short form
// "12AB-34CD" works too and gives 0x12AB34CD. Eight digits fit 32 bits, so stoul cannot go out of
// range.
uint32_t SerialOfVolumeGuid(const std::string& guid) {
    std::string hex;
    for (char c : guid) {
        if (c == '-') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) break;
        hex += c;
        if (hex.size() == 8) break;
    }
    if (hex.size() < 8) return 0;
    return static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
}

std::optional<std::array<uint8_t, 6>> ParseHardwareAddress(const std::string& text) {
    std::array<uint8_t, 6> out{};
    unsigned b[6];
    char tail = 0;
    // "%2x" also accepts a single digit, so the length needs its own check: "a:b:c:d:e:f" has 11
    // characters and is refused. The last "%c" raises the count to 7 when text follows the sixth
    // pair.
    if (text.size() != 17 ||
        std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6)
        return std::nullopt;
    for (int i = 0; i < 6; ++i) out[i] = static_cast<uint8_t>(b[i]);
    return out;
}

std::string LinuxMachineIdentity::VolumeGuid() const {
    std::string uuid = RootFileSystemUuid();
    if (!uuid.empty()) return uuid;
    return ReadFirstLine("/etc/machine-id");
}

uint32_t LinuxMachineIdentity::VolumeSerial() const { return SerialOfVolumeGuid(VolumeGuid()); }

std::optional<std::array<uint8_t, 6>> LinuxMachineIdentity::AdapterAddress() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it("/sys/class/net", ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // The directory is listed in no fixed order; sorting makes the choice repeatable, with "eth0"
    // before "wlan0".
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const std::string dir = "/sys/class/net/" + name;
        // Virtual interfaces (loopback, bridges, veth, tunnels) have no device behind them.
        if (!fs::exists(dir + "/device", ec)) continue;
        if (ReadFirstLine(dir + "/type") != "1") continue;  // ARPHRD_ETHER, also used by wireless
        std::string devType;
        {
            std::ifstream in(dir + "/uevent");
            std::string line;
            while (std::getline(in, line))
                if (line.rfind("DEVTYPE=", 0) == 0) devType = line.substr(8);
        }
        // devType stays empty when uevent has no DEVTYPE line, and such an interface is accepted.
        if (!devType.empty() && devType != "wlan") continue;  // bluetooth, bridge, vlan ...
        if (name.rfind("bnep", 0) == 0) continue;             // Bluetooth network links
        auto mac = ParseHardwareAddress(ReadFirstLine(dir + "/address"));
        if (!mac) continue;
        if (std::all_of(mac->begin(), mac->end(), [](uint8_t b) { return b == 0; })) continue;
        return mac;
    }
    return std::nullopt;
}

}  // namespace platform

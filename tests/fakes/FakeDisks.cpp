#include "fakes/FakeDisks.h"

namespace fakes {

namespace {
// The separator check keeps "/database" out of "/data", while "/data" itself and "/data/x" belong
// to it. Root needs its own case because its slash is already the separator.
bool Under(const std::string& path, const std::string& mount) {
    if (mount == "/") return !path.empty() && path[0] == '/';
    return path == mount ||
           (path.size() > mount.size() && path.compare(0, mount.size(), mount) == 0 && path[mount.size()] == '/');
}
}  // namespace

FakeDisks::FakeDisks() : saved_(platform::ReplaceService<platform::Disks>(&platform::Services::disks, this)) {}

FakeDisks::~FakeDisks() { platform::ReplaceService(&platform::Services::disks, saved_); }

std::string FakeDisks::MountPointOf(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string best;
    for (const auto& d : drives_)
        if (Under(path, d.mountPoint) && d.mountPoint.size() > best.size()) best = d.mountPoint;
    return best.empty() ? "/" : best;
}

std::optional<uint64_t> FakeDisks::FreeBytes(const std::string& path) {
    // Resolved before locking, since MountPointOf takes the same non-recursive mutex. If the
    // fallback "/" is not in the list, the result is empty.
    const std::string mount = MountPointOf(path);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& d : drives_)
        if (d.mountPoint == mount) return d.freeBytes;
    return std::nullopt;
}

std::vector<std::string> FakeDisks::FixedDrives() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& d : drives_)
        if (d.fixed) out.push_back(d.mountPoint);
    return out;
}

int FakeDisks::GetDriveBusType(const std::string& mountPoint) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& d : drives_)
        if (d.mountPoint == mountPoint) return d.busType;
    return platform::kBusUnknown;
}

void FakeDisks::SetDrives(std::vector<Drive> drives) {
    std::lock_guard<std::mutex> lock(mutex_);
    drives_ = std::move(drives);
}

// An unlisted mount point changes nothing; no drive is added.
void FakeDisks::SetFree(const std::string& mountPoint, std::optional<uint64_t> freeBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& d : drives_)
        if (d.mountPoint == mountPoint) d.freeBytes = freeBytes;
}

}  // namespace fakes

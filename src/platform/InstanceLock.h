#pragma once
#include <string>

namespace platform {

// A named, process-wide marker ("MXQ_Downloader_%d"): an exclusive flock on a
// lock file of that name. The kernel drops it when the process dies.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Creates the lock file in folder and tries to take it. Returns false when
    // the file cannot be opened. alreadyExisted is true when another process
    // holds it (this object then holds nothing).
    bool Create(const std::string& folder, const std::string& name, bool& alreadyExisted);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace platform

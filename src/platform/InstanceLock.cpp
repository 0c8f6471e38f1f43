/*
 * Takes a lock without waiting, so a second instance learns at once that another holds it. Create
 * first releases what the object held.
 */
#include "platform/InstanceLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::Create(const std::string& folder, const std::string& name, bool& alreadyExisted) {
    alreadyExisted = false;
    Release();
    const std::string path = folder + "/" + name + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        alreadyExisted = (errno == EWOULDBLOCK);
        ::close(fd);
        // True here means only that another holder exists, so callers must check alreadyExisted or
        // Held().
        return alreadyExisted;
    }
    fd_ = fd;
    return true;
}

void InstanceLock::Release() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace platform

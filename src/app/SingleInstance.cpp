/*
 * Lets a second start reach the first one over a local socket. The asking side connects to the
 * name, checks whose process answers and sends a fixed message. The listener binds the same name
 * and waits on its own thread for that message or for a byte in a pipe, which Stop writes to end
 * the loop.
 */
#include "app/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

namespace app {

namespace {

constexpr char kPresent[] = "present\n";

// An abstract address: a leading NUL, then the name (no file is made).
socklen_t MakeAddress(const std::string& name, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    // The length ends with the name's last byte, since an abstract name is compared over its whole
    // length, zeros included: 40 bytes of name give 2 + 1 + 40 = 43. Bytes beyond the 107th are
    // cut off.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// Abstract names are shared by every user of the machine: only a peer of
// our own user counts.
bool PeerIsOurUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

}  // namespace

std::string InstanceSocketName(const std::string& windowClass, unsigned uid, const std::string& runtimeFolder) {
    char session[32];
    std::snprintf(session, sizeof session, "%016zx", std::hash<std::string>{}(runtimeFolder));
    return "online-installer/" + windowClass + "/" + std::to_string(uid) + "/" + session;
}

bool AskRunningInstanceToPresent(const std::string& socketName) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address;
    const socklen_t length = MakeAddress(socketName, address);
    bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && PeerIsOurUser(fd);
    // True means that the message was handed to the socket, not that the window is up.
    // MSG_NOSIGNAL turns a peer that hung up into a failed send instead of a fatal SIGPIPE.
    if (answered) answered = ::send(fd, kPresent, sizeof kPresent - 1, MSG_NOSIGNAL) > 0;
    ::close(fd);
    return answered;
}

PresentListener::~PresentListener() { Stop(); }

bool PresentListener::Start(const std::string& socketName, std::function<void()> onPresent) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_un address;
    const socklen_t length = MakeAddress(socketName, address);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 4) != 0 ||
        ::pipe2(wakeFd_, O_CLOEXEC) != 0) {
        Stop();
        return false;
    }
    thread_ = std::thread([this, onPresent = std::move(onPresent)] {
        while (true) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            // Looked at before the socket, so that a stop wins over a waiting client.
            if (fds[1].revents != 0) return;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            char buffer[16] = {};
            // Only another start of ours speaks; anything else is ignored.
            pollfd in{client, POLLIN, 0};
            // The wait of 1000 ms keeps a silent client from holding the thread for good; Stop may
            // have to sit it out.
            if (PeerIsOurUser(client) && ::poll(&in, 1, 1000) > 0 && ::recv(client, buffer, sizeof buffer - 1, 0) > 0 &&
                std::strncmp(buffer, kPresent, sizeof kPresent - 1) == 0)
                onPresent();
            ::close(client);
        }
    });
    return true;
}

void PresentListener::Stop() {
    if (wakeFd_[1] >= 0) {
        const char one = 1;
        (void)!::write(wakeFd_[1], &one, 1);
    }
    // Joined before the descriptors are closed, because the thread still polls them; onPresent
    // must therefore not call Stop. The -1 values make a second call harmless.
    if (thread_.joinable()) thread_.join();
    for (int* fd : {&fd_, &wakeFd_[0], &wakeFd_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

}  // namespace app

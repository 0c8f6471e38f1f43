#include "ConnectionFds.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <map>
#include <mutex>
#include <utility>

namespace simsvc {
namespace {

using Ports = std::pair<int, int>;  // local, remote

struct Table {
    std::mutex mutex;
    std::map<Ports, int> fdOf;
    std::map<int, Ports> portsOf;  // to forget a reused descriptor's old ports
};

Table& Connections() {
    static Table* table = new Table;  // never destroyed: accept may run during exit
    return *table;
}

int PortOf(const sockaddr_storage& ss) {
    if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(ss).sin_port);
    if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(ss).sin6_port);
    return -1;
}

}  // namespace

void NoteConnection(int fd) {
    sockaddr_storage local{}, peer{};
    socklen_t ll = sizeof local, pl = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) return;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) return;
    const Ports ports{PortOf(local), PortOf(peer)};
    Table& t = Connections();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (auto old = t.portsOf.find(fd); old != t.portsOf.end()) t.fdOf.erase(old->second);
    t.fdOf[ports] = fd;
    t.portsOf[fd] = ports;
}

int ConnectionFd(int localPort, int remotePort) {
    Table& t = Connections();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.fdOf.find({localPort, remotePort});
    return it == t.fdOf.end() ? -1 : it->second;
}

}  // namespace simsvc

// The HTTP server library gives handlers a connection's ports but not its
// socket. Its accept() resolves to this one (the program's own symbols come
// first), which notes the socket under its ports before the connection is
// handed to a worker; a handler can then act on exactly its own socket.
extern "C" int accept(int fd, sockaddr* addr, socklen_t* len) {
    const int s = accept4(fd, addr, len, 0);
    if (s >= 0) simsvc::NoteConnection(s);
    return s;
}

#pragma once

namespace simsvc {

// The socket of the accepted connection with these two ports, as noted when
// it was accepted; -1 when none was. Valid while that connection is being
// served, which is the only time a handler asks.
int ConnectionFd(int localPort, int remotePort);

// Notes a freshly accepted socket under its ports.
void NoteConnection(int fd);

}  // namespace simsvc

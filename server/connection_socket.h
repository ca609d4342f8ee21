// The few socket calls the service's connections make on their own, the same on every system:
// waiting for a socket with a time limit, a read, a write that never raises a signal, the
// addresses of either end, and the close.
#pragma once

// clang-format off
// Before cpp-httplib (for its socket_t and the system's socket headers), which draws from
// std::mt19937.
#include "system/qt_random_engine.h"
#include <httplib.h>
// clang-format on

#include <cstddef>
#include <string>

namespace zarnak {

enum class SocketWait { Ready, TimedOut, Failed };

// Waits at most `milliseconds` for `socket` to be readable (or closed by the peer), or writable.
SocketWait WaitForSocket(socket_t socket, bool write, int milliseconds);
// What recv and send return: bytes moved, 0 for a closed peer (reads), negative for an error.
long ReceiveSome(socket_t socket, char* data, std::size_t size);
long SendSome(socket_t socket, const char* data, std::size_t size);
// The address of the peer, or of this end; false when the system has none.
bool SocketName(socket_t socket, bool peer, sockaddr_storage& address);
// The same as text and a port number (empty and 0 when there is none).
void SocketAddress(socket_t socket, bool peer, std::string& ip, int& port);
// Shuts both directions and closes.
void CloseConnection(socket_t socket);

}  // namespace zarnak

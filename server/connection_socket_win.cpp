#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <string>

#include "server/connection_socket.h"

namespace zarnak {

SocketWait WaitForSocket(socket_t socket, bool write, int milliseconds) {
  WSAPOLLFD wanted{socket, static_cast<SHORT>(write ? POLLWRNORM : POLLRDNORM), 0};
  const int ready = ::WSAPoll(&wanted, 1, milliseconds);
  if (ready == SOCKET_ERROR) return SocketWait::Failed;
  if (ready == 0) return SocketWait::TimedOut;
  if (write && (wanted.revents & (POLLERR | POLLHUP | POLLNVAL))) return SocketWait::Failed;
  return SocketWait::Ready;
}

bool WaitForSockets(std::vector<WatchedSocket>& sockets, int milliseconds) {
  std::vector<WSAPOLLFD> wanted(sockets.size());
  for (std::size_t i = 0; i < sockets.size(); ++i) wanted[i] = {sockets[i].socket, POLLRDNORM, 0};
  const int ready = ::WSAPoll(wanted.data(), static_cast<ULONG>(wanted.size()), milliseconds);
  if (ready == SOCKET_ERROR) return false;
  for (std::size_t i = 0; i < sockets.size(); ++i)
    sockets[i].ready = ready > 0 && wanted[i].revents;
  return true;
}

long ReceiveSome(socket_t socket, char* data, std::size_t size) {
  const int chunk = size > 1 << 30 ? 1 << 30 : static_cast<int>(size);
  return ::recv(socket, data, chunk, 0);
}

// A socket of Windows blocks in send until the whole of it is taken: a piece at a time, so that
// a writable socket takes it at once.
long SendSome(socket_t socket, const char* data, std::size_t size) {
  const int chunk = size > 1 << 14 ? 1 << 14 : static_cast<int>(size);
  return ::send(socket, data, chunk, 0);
}

bool SocketName(socket_t socket, bool peer, sockaddr_storage& address) {
  int length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  return (peer ? ::getpeername(socket, raw, &length) : ::getsockname(socket, raw, &length)) == 0;
}

void ShutdownSending(socket_t socket) {
  ::shutdown(socket, SD_SEND);
}

void CloseConnection(socket_t socket) {
  ::shutdown(socket, SD_BOTH);
  ::closesocket(socket);
}

void CloseSocket(socket_t socket) {
  ::closesocket(socket);
}

void ListenAlone(socket_t socket) {
  BOOL yes = TRUE;
  ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof yes);
}

// Windows answers a bind to a port that another socket holds alone with WSAEACCES.
std::string BindFailureText() {
  const int error = ::WSAGetLastError();
  switch (error) {
    case WSAEADDRINUSE:
    case WSAEACCES:
      return "the port is in use";
    case WSAEADDRNOTAVAIL:
      return "the address is not one of this machine's";
    default:
      return "Windows error " + std::to_string(error);
  }
}

// Windows sets no per-process limit on sockets of the kind POSIX systems set on open files.
std::size_t OpenSocketsAllowed() {
  return SIZE_MAX;
}

}  // namespace zarnak

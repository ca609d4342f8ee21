#include <winsock2.h>
#include <ws2tcpip.h>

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

void CloseConnection(socket_t socket) {
  ::shutdown(socket, SD_BOTH);
  ::closesocket(socket);
}

}  // namespace zarnak

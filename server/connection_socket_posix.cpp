/*
 * Wraps poll, recv, send and the address calls of POSIX for a socket that the caller owns, and
 * keeps no state between calls. A caller waits for readiness first and then moves as many bytes as
 * the system takes.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>

#include "server/connection_socket.h"

namespace zarnak {

SocketWait WaitForSocket(socket_t socket, bool write, int milliseconds) {
  pollfd wanted{socket, static_cast<short>(write ? POLLOUT : POLLIN), 0};
  const int ready = ::poll(&wanted, 1, milliseconds);
  // A signal that interrupts the wait counts as a timeout, so TimedOut may come before the time is
  // up.
  if (ready < 0) return errno == EINTR ? SocketWait::TimedOut : SocketWait::Failed;
  if (ready == 0) return SocketWait::TimedOut;
  // Only a writer fails here: for a reader an error or a hang-up counts as ready, and the recv
  // that follows reports it.
  if (write && (wanted.revents & (POLLERR | POLLHUP | POLLNVAL))) return SocketWait::Failed;
  return SocketWait::Ready;
}

long ReceiveSome(socket_t socket, char* data, std::size_t size) {
  return static_cast<long>(::recv(socket, data, size, 0));
}

long SendSome(socket_t socket, const char* data, std::size_t size) {
  // With MSG_DONTWAIT a full send buffer gives -1 (EAGAIN) instead of blocking, and a send may
  // take only part of the data.
  return static_cast<long>(::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT));
}

bool SocketName(socket_t socket, bool peer, sockaddr_storage& address) {
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  return (peer ? ::getpeername(socket, raw, &length) : ::getsockname(socket, raw, &length)) == 0;
}

void CloseConnection(socket_t socket) {
  ::shutdown(socket, SHUT_RDWR);
  ::close(socket);
}

}  // namespace zarnak

/*
 * Gives the connection code its socket operations on POSIX systems, over poll, recv, send and the
 * socket options. Waiting is kept apart from moving bytes: a caller first waits for a socket, then
 * makes one receive or send, which may take fewer bytes than offered. The functions hold no state
 * of their own, and failures come back as return values, with errno left for BindFailureText to
 * read.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "server/connection_socket.h"

namespace zarnak {

SocketWait WaitForSocket(socket_t socket, bool write, int milliseconds) {
  pollfd wanted{socket, static_cast<short>(write ? POLLOUT : POLLIN), 0};
  const int ready = ::poll(&wanted, 1, milliseconds);
  // A signal that interrupts the wait counts as a timeout, so a caller that loops checks its
  // deadline and stop flag again.
  if (ready < 0) return errno == EINTR ? SocketWait::TimedOut : SocketWait::Failed;
  if (ready == 0) return SocketWait::TimedOut;
  // Only a writer fails here. A reader gets Ready on a hangup or error too, and learns which from
  // the receive that follows.
  if (write && (wanted.revents & (POLLERR | POLLHUP | POLLNVAL))) return SocketWait::Failed;
  return SocketWait::Ready;
}

bool WaitForSockets(std::vector<WatchedSocket>& sockets, int milliseconds) {
  std::vector<pollfd> wanted(sockets.size());
  for (std::size_t i = 0; i < sockets.size(); ++i) wanted[i] = {sockets[i].socket, POLLIN, 0};
  const int ready = ::poll(wanted.data(), wanted.size(), milliseconds);
  if (ready < 0 && errno != EINTR) return false;
  // After an interrupted poll, ready is -1, so each socket is marked not ready and no mark of an
  // earlier call stays.
  for (std::size_t i = 0; i < sockets.size(); ++i)
    sockets[i].ready = ready > 0 && wanted[i].revents;
  return true;
}

long ReceiveSome(socket_t socket, char* data, std::size_t size) {
  return static_cast<long>(::recv(socket, data, size, 0));
}

long SendSome(socket_t socket, const char* data, std::size_t size) {
  // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that would end
  // the process; MSG_DONTWAIT returns -1 when the buffer is full, so ConnectionStream::write keeps
  // its own timeout.
  return static_cast<long>(::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT));
}

bool SocketName(socket_t socket, bool peer, sockaddr_storage& address) {
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  return (peer ? ::getpeername(socket, raw, &length) : ::getsockname(socket, raw, &length)) == 0;
}

void ShutdownSending(socket_t socket) {
  ::shutdown(socket, SHUT_WR);
}

void CloseConnection(socket_t socket) {
  ::shutdown(socket, SHUT_RDWR);
  ::close(socket);
}

void CloseSocket(socket_t socket) {
  ::close(socket);
}

void ListenAlone(socket_t socket) {
  int yes = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Must be called straight after the failed bind, before another call changes errno.
std::string BindFailureText() {
  switch (errno) {
    case EADDRINUSE:
      return "the port is in use";
    case EADDRNOTAVAIL:
      return "the address is not one of this machine's";
    case EACCES:
      return "the port is reserved to privileged programs";
    default:
      return std::strerror(errno);
  }
}

std::size_t OpenSocketsAllowed() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 1024;
  // The soft limit may be raised as far as the hard one without privileges; if that fails, the
  // current soft limit is the answer.
  if (files.rlim_cur < files.rlim_max) {
    rlimit raised = files;
    raised.rlim_cur = files.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
  }
  return files.rlim_cur == RLIM_INFINITY || files.rlim_cur > SIZE_MAX
             ? SIZE_MAX
             : static_cast<std::size_t>(files.rlim_cur);
}

}  // namespace zarnak

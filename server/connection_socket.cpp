#include "server/connection_socket.h"

#include <cstring>

namespace zarnak {

void SocketAddress(socket_t socket, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  ip.clear();
  port = 0;
  if (!SocketName(socket, peer, address)) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

// Each address the host name stands for, as the library tries them, until one binds.
std::string WhyCannotListen(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
    return "the host name is unknown";
  std::string reason = "the system gives no address for it";
  for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
    const socket_t probe = ::socket(at->ai_family, at->ai_socktype, at->ai_protocol);
    if (probe == INVALID_SOCKET) continue;
    ListenAlone(probe);
    const bool bound = ::bind(probe, at->ai_addr, static_cast<int>(at->ai_addrlen)) == 0;
    if (!bound) reason = BindFailureText();
    CloseSocket(probe);
    if (bound) {
      reason = "it was taken in the meantime, or cannot be listened on";
      break;
    }
  }
  ::freeaddrinfo(found);
  return reason;
}

SocketWaker::SocketWaker() {
  socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (socket_ == INVALID_SOCKET) return;
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sockaddr_storage bound{};
  if (::bind(socket_, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
      !SocketName(socket_, false, bound) ||
      ::connect(socket_, reinterpret_cast<const sockaddr*>(&bound), sizeof self) != 0) {
    CloseSocket(socket_);
    socket_ = INVALID_SOCKET;
  }
}

SocketWaker::~SocketWaker() {
  if (valid()) CloseSocket(socket_);
}

void SocketWaker::Wake() {
  if (valid() && !pending_.exchange(true)) SendSome(socket_, "w", 1);
}

// What a wake sent is taken before the next wake may send again: a wake made meanwhile finds
// one still pending and sends nothing, but the waiting thread looks for its work after this.
void SocketWaker::Drain() {
  char taken[64];
  while (valid() && WaitForSocket(socket_, false, 0) == SocketWait::Ready &&
         ReceiveSome(socket_, taken, sizeof taken) > 0) {
  }
  pending_ = false;
}

}  // namespace zarnak

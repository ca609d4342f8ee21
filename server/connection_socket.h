// The few socket calls the service makes on its own, the same on every system: the listening
// socket's options and why a listen fails, waiting for one socket or many with a time limit, a
// read, a write that never raises a signal, the addresses of either end, the closes, how many
// connections the system lets the process hold, and a socket that wakes a wait.
#pragma once

// clang-format off
// Before cpp-httplib (for its socket_t and the system's socket headers), which draws from
// std::mt19937.
#include "system/qt_random_engine.h"
#include <httplib.h>
// clang-format on

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace zarnak {

enum class SocketWait { Ready, TimedOut, Failed };

// Waits at most `milliseconds` for `socket` to be readable (or closed by the peer), or writable.
SocketWait WaitForSocket(socket_t socket, bool write, int milliseconds);

// One of the sockets a wait watches; after WaitForSockets, `ready` says whether it can be read
// without blocking (bytes came, the peer closed its side, or the socket failed).
struct WatchedSocket {
  socket_t socket;
  bool ready = false;
};
// Waits at most `milliseconds` for any of `sockets` to be readable; false when the wait failed.
bool WaitForSockets(std::vector<WatchedSocket>& sockets, int milliseconds);

// What recv and send return: bytes moved, 0 for a closed peer (reads), negative for an error.
long ReceiveSome(socket_t socket, char* data, std::size_t size);
long SendSome(socket_t socket, const char* data, std::size_t size);
// The address of the peer, or of this end; false when the system has none.
bool SocketName(socket_t socket, bool peer, sockaddr_storage& address);
// The same as text and a port number (empty and 0 when there is none).
void SocketAddress(socket_t socket, bool peer, std::string& ip, int& port);
// Ends this end's sending (the peer reads the end of the stream once it has the rest).
void ShutdownSending(socket_t socket);
// Shuts both directions and closes.
void CloseConnection(socket_t socket);
// Closes a socket that carries no connection.
void CloseSocket(socket_t socket);

// The listening socket's options, before it is bound: the port is this socket's alone while it
// listens (no other socket may share it, as SO_REUSEPORT would let it), but may be taken again at
// once when a service restarts (on POSIX systems SO_REUSEADDR, which lets no socket bind beside
// one that listens; on Windows SO_EXCLUSIVEADDRUSE).
void ListenAlone(socket_t socket);
// Why `host` and `port` cannot be listened on, in words for the service's message ("the port is
// in use", ...): binds a socket with ListenAlone's options and reads the system's error.
std::string WhyCannotListen(const std::string& host, int port);
// The system's reason for the bind that failed last on this thread, in the same words.
std::string BindFailureText();

// How many connections the process may hold open at once: on POSIX systems the limit of open
// files raised to its hard limit first, on Windows no limit of that kind.
std::size_t OpenSocketsAllowed();

// A socket that a wait on many sockets watches beside them, so that another thread can end the
// wait: a UDP socket on the loopback address that sends to itself.
class SocketWaker {
 public:
  SocketWaker();
  ~SocketWaker();
  SocketWaker(const SocketWaker&) = delete;
  SocketWaker& operator=(const SocketWaker&) = delete;

  bool valid() const { return socket_ != INVALID_SOCKET; }
  socket_t socket() const { return socket_; }
  // From any thread: the wait that watches socket() ends.
  void Wake();
  // By the waiting thread, once its wait ended and before it looks for what it was woken for:
  // takes what the wakes sent.
  void Drain();

 private:
  socket_t socket_ = INVALID_SOCKET;
  std::atomic<bool> pending_{false};
};

}  // namespace zarnak

// zarnak-server's HTTP side, over cpp-httplib: the cone search at /scs, its page at "/", the
// VOSI availability, and the guards a public service needs. Requests are answered in parallel
// by a bounded pool of workers, a connection by one worker for as long as an answer lasts; a
// cone's VOTable is written as the zones are read (chunked), so that any cone answers in flat
// memory.
//
// Every wait is bounded, and none holds a worker but a client's reading of its answer. Between
// its requests a connection waits in the ConnectionQueue (server/connection_queue.h), which
// watches all of them on one thread: a request (line and headers) must be whole within
// kRequestTime of the accept, or of the last answer for a kept-alive connection, whose next
// request must begin within kKeepAliveTime; at most kMaxWaitingConnections wait at once, the one
// that has waited longest closed first beyond that; a request that no worker takes within
// kWorkerWaitTime is answered 503. A client that takes nothing of its answer for the send
// timeout (kStalledWriteTime unless set) is let go, and its search stops. A request whose head
// passes kMaxRequestHead bytes gets 431 before the library parses any of it, one whose line
// passes the library's limit (8 KiB) 414, one with a header line past it 400; what the service
// refuses before routing is in server/request_rules.h. A connection closes after any answer of
// 400 or more but 404 (its next bytes cannot be trusted to begin a request), when the client
// asks (Connection: close), and after 1000 requests. Stop() ends the service within a second:
// the searches in flight stop at their next zone, the connections close.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace zarnak {

inline constexpr auto kRequestTime = std::chrono::seconds(5);
inline constexpr auto kKeepAliveTime = std::chrono::seconds(2);
inline constexpr auto kWorkerWaitTime = std::chrono::seconds(30);
inline constexpr auto kStalledWriteTime = std::chrono::seconds(60);
inline constexpr std::size_t kMaxRequestHead = 32 * 1024;
inline constexpr std::size_t kMaxWaitingConnections = 1024;

struct ServerSettings {
  std::string catalog;
  std::optional<std::size_t> maxRows;  // rows of an answer at most, then OVERFLOW
  unsigned threads = 16;               // requests answered at once
  // How long a client may take nothing of its answer before it is let go.
  std::chrono::seconds sendTimeout = kStalledWriteTime;
};

class ConeServer {
 public:
  explicit ConeServer(ServerSettings settings);
  ~ConeServer();
  ConeServer(const ConeServer&) = delete;
  ConeServer& operator=(const ConeServer&) = delete;

  // Binds to `host` and `port` (0: a free port), a port no other socket shares; returns the
  // port, or -1 with the reason in `error` (the port in use, an address not this machine's...).
  int Bind(const std::string& host, int port, std::string& error);
  // Serves until Stop(); false when the service could not start.
  bool Run();
  // From any thread, a signal's among them.
  void Stop();

 private:
  class Endpoints;  // the routes, the workers, and the library's server under them
  std::unique_ptr<Endpoints> endpoints_;
};

}  // namespace zarnak

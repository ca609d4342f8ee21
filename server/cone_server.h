// zarnak-server's HTTP side, over cpp-httplib: the cone search at /scs, its page at "/", the
// VOSI availability, and the guards a public service needs. Requests are answered in parallel
// by a bounded pool of threads, each connection by one thread for as long as it lasts; a cone's
// VOTable is written as the zones are read (chunked), so that any cone answers in flat memory.
//
// Every wait is bounded: a request (line and headers) must arrive whole within kRequestTime of
// the connection's turn, or of the last answer for a kept-alive one, whose next request must
// begin within kKeepAliveTime; a client that takes nothing of its answer for kStalledWriteTime
// is let go, and its search stops. A request whose head passes kMaxRequestHead bytes gets 431
// before the library parses any of it, one whose line passes the library's limit (8 KiB) 414,
// one with a header line past it 400; a connection closes after 1000 requests. Stop() ends the
// service within a second: the searches in flight stop at their next zone, the connections
// close.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace zarnak {

inline constexpr auto kRequestTime = std::chrono::seconds(5);
inline constexpr auto kKeepAliveTime = std::chrono::seconds(2);
inline constexpr auto kStalledWriteTime = std::chrono::seconds(5);
inline constexpr std::size_t kMaxRequestHead = 32 * 1024;

struct ServerSettings {
  std::string catalog;
  std::optional<std::size_t> maxRows;  // rows of an answer at most, then OVERFLOW
  unsigned threads = 16;               // connections served at once
};

class ConeServer {
 public:
  explicit ConeServer(ServerSettings settings);
  ~ConeServer();
  ConeServer(const ConeServer&) = delete;
  ConeServer& operator=(const ConeServer&) = delete;

  // Binds to `host` and `port` (0: a free port); returns the port, or -1.
  int Bind(const std::string& host, int port);
  // Serves until Stop(); false when the service could not start.
  bool Run();
  // From any thread, a signal's among them.
  void Stop();

 private:
  class Endpoints;  // the routes, the connections' loop, and the library's server under them
  std::unique_ptr<Endpoints> endpoints_;
};

}  // namespace zarnak

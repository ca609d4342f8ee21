// The one place where zarnak-server reaches past cpp-httplib's public interface. The library
// bounds each line and each read of a request, not a whole head's size and time, holds a thread
// of its pool for each connection however slowly its client sends, and takes requests only from
// sockets of its own; so each accepted connection goes to the service's queue
// (server/connection_queue.h), which gathers each request's head through a stream of its own
// (server/connection_stream.h), and only then does a worker of the service's have the library
// parse, route and answer it. That takes overriding Server::process_and_close_socket and calling
// Server::process_request, which the library keeps to its subclasses and changes between
// versions (later ones begin process_request with the addresses and ports), and listening again
// on Server::svr_sock_ for a longer queue of connections than the library's 5: hence the check
// of the version below.
#pragma once

// clang-format off
// Before cpp-httplib, which draws from std::mt19937.
#include "system/qt_random_engine.h"
#include <httplib.h>
// clang-format on

#include <functional>
#include <string_view>
#include <utility>

static_assert(std::string_view(CPPHTTPLIB_VERSION) == "0.11.4",
              "cpp-httplib " CPPHTTPLIB_VERSION
              " is not the 0.11.4 that server/http_adapter.h "
              "was written against: check Server::process_and_close_socket and "
              "Server::process_request in this version's httplib.h, change server/http_adapter.h "
              "to match, then the version it names");

namespace zarnak {

// cpp-httplib's server (routes, handlers, the accepting thread), with each accepted connection
// handed to `serveConnection` on the accepting thread, which takes it over: its requests are
// answered one at a time through AnswerRequest, and the socket closed, by the service.
class StreamHttpServer : public httplib::Server {
 public:
  using ServeConnection = std::function<void(socket_t socket)>;
  using ReadRequest = std::function<void(httplib::Request& request)>;
  explicit StreamHttpServer(ServeConnection serveConnection)
      : serveConnection_(std::move(serveConnection)) {}

  // Reads one request from `stream`, routes it and writes its answer (saying the connection
  // closes when `last`); `read` is called with the request once its line and headers are read,
  // before routing, and may change it. `closed` says whether the client asked to close the
  // connection in the library's words (Connection: close exactly). False when the request could
  // not be read, or the answer not written.
  bool AnswerRequest(httplib::Stream& stream, bool last, bool& closed, const ReadRequest& read) {
    return process_request(stream, last, closed, read);
  }

  // Once bound: lets the system hold up to `backlog` connections not yet accepted (where it
  // can change that of a listening socket; Windows keeps the first).
  void WidenBacklog(int backlog) { ::listen(svr_sock_, backlog); }

 private:
  bool process_and_close_socket(socket_t socket) override {
    serveConnection_(socket);
    return true;
  }

  const ServeConnection serveConnection_;
};

}  // namespace zarnak

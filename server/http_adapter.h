// The one place where zarnak-server reaches past cpp-httplib's public interface. The library
// bounds each line and each read of a request, not a whole head's size and time, and takes
// requests only from sockets of its own; so each accepted connection is served by a loop of the
// service's (server/cone_server.cpp), which reads each request's head through a stream of its own
// (server/connection_stream.h) and only then lets the library parse, route and answer it. That
// takes overriding Server::process_and_close_socket and calling Server::process_request, which
// the library keeps to its subclasses and changes between versions (later ones begin
// process_request with the addresses and ports): hence the check of the version below.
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

// cpp-httplib's server (routes, handlers, the accepting thread and the pool of threads), with
// each accepted connection handed to `serveConnection` on a thread of the pool, which answers
// its requests one at a time through AnswerRequest and closes the socket when it is done.
class StreamHttpServer : public httplib::Server {
 public:
  using ServeConnection = std::function<void(socket_t socket)>;
  explicit StreamHttpServer(ServeConnection serveConnection)
      : serveConnection_(std::move(serveConnection)) {}

  // Reads one request from `stream`, routes it and writes its answer (closing the connection
  // afterwards when `last`); `closed` says whether the client asked to close it. False when the
  // request could not be read, or the answer not written.
  bool AnswerRequest(httplib::Stream& stream, bool last, bool& closed) {
    return process_request(stream, last, closed, nullptr);
  }

 private:
  bool process_and_close_socket(socket_t socket) override {
    serveConnection_(socket);
    return true;
  }

  const ServeConnection serveConnection_;
};

}  // namespace zarnak

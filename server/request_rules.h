// What the service takes of a request before any route sees it. It answers GET and HEAD alone,
// and neither carries a body here: a request that says it has one (a Content-Length other than
// 0, a Transfer-Encoding) is refused rather than read, and one that frames a body both ways
// (Content-Length and Transfer-Encoding, the way requests are smuggled past a proxy) is refused
// first; the connection closes after either, since its next bytes cannot be trusted to begin a
// request. When the service listens on the loopback address, a request must name a loopback
// host (or the one it listens on) in its Host header, if it has one: a web page whose own name
// was made to point at 127.0.0.1 (DNS rebinding) sends its name, and is refused.
#pragma once

// clang-format off
// Before cpp-httplib, which draws from std::mt19937.
#include "system/qt_random_engine.h"
#include <httplib.h>
// clang-format on

#include <optional>
#include <string>

namespace zarnak {

struct Refusal {
  int status = 400;
  std::string reason;  // for the answer and the log
};

// Nothing for a request the service answers; otherwise its status and why. `listenHost` is the
// host the service listens on when that is a loopback one, empty when the service listens on
// another (then any Host is taken).
std::optional<Refusal> RefuseRequest(const httplib::Request& request,
                                     const std::string& listenHost);

// Whether the request's Connection header holds the token "close", in any case and among others.
bool AsksToClose(const httplib::Request& request);

}  // namespace zarnak

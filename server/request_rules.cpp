/*
 * Decides from a request's parsed headers whether to refuse it before it is answered, and whether
 * its client wants the connection closed. RefuseRequest checks the method, then the body headers,
 * then the Host, and the first refusal found is the one returned; nothing means the request may go
 * on. Header values are examined as trimmed views, so the strings behind them must outlive the
 * checks.
 */
#include "server/request_rules.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "server/listen_address.h"

namespace zarnak {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<Refusal> RefuseBody(const httplib::Request& request) {
  const bool chunked = request.has_header("Transfer-Encoding");
  const std::size_t lengths = request.get_header_value_count("Content-Length");
  if (chunked && lengths > 0)
    return Refusal{400, "a request with both Content-Length and Transfer-Encoding"};
  if (chunked) return Refusal{400, "a " + request.method + " request carries no body"};
  if (lengths > 1) return Refusal{400, "more than one Content-Length"};
  if (lengths == 1) {
    // Kept in a named string because length is a view into it, used by the statements below.
    const std::string value = request.get_header_value("Content-Length");
    const std::string_view length = Trimmed(value);
    if (length.empty() ||
        !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return Refusal{400, "the Content-Length is not a number"};
    // Looking for a nonzero digit avoids a conversion that a long number could overflow: 0 and 000
    // pass as no body, 010 is refused.
    if (length.find_first_not_of('0') != std::string_view::npos)
      return Refusal{400, "a " + request.method + " request carries no body"};
  }
  return std::nullopt;
}

std::optional<Refusal> RefuseHost(const httplib::Request& request, const std::string& listenHost) {
  const std::size_t hosts = request.get_header_value_count("Host");
  if (hosts > 1) return Refusal{400, "more than one Host"};
  // An empty listenHost turns the comparison off, but a repeated Host has been refused by then.
  if (hosts == 0 || listenHost.empty()) return std::nullopt;
  // The temporary header string lives until the end of this statement, and HostOfHeader returns a
  // copy, so no view is left dangling.
  const auto host = HostOfHeader(Trimmed(request.get_header_value("Host")));
  if (!host) return Refusal{400, "the Host is not HOST or HOST:PORT"};
  if (IsLoopbackHost(*host) || SameLetters(*host, listenHost)) return std::nullopt;
  return Refusal{421, "the Host names another server than this loopback service"};
}

}  // namespace

std::optional<Refusal> RefuseRequest(const httplib::Request& request,
                                     const std::string& listenHost) {
  if (request.method != "GET" && request.method != "HEAD")
    return Refusal{405, "the service answers GET and HEAD alone"};
  if (auto refusal = RefuseBody(request)) return refusal;
  return RefuseHost(request, listenHost);
}

bool AsksToClose(const httplib::Request& request) {
  // Connection may come several times, each with a comma-separated list, so all the tokens are
  // searched. In "keep-alive, Close" the second token is trimmed and matches whatever its case,
  // where the library's own test wants close exactly.
  const auto [first, last] = request.headers.equal_range("Connection");
  for (auto header = first; header != last; ++header) {
    std::string_view tokens = header->second;
    while (!tokens.empty()) {
      const auto comma = tokens.find(',');
      if (SameLetters(Trimmed(tokens.substr(0, comma)), "close")) return true;
      if (comma == std::string_view::npos) break;
      tokens.remove_prefix(comma + 1);
    }
  }
  return false;
}

}  // namespace zarnak

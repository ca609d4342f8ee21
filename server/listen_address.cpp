/*
 * Parses the listen option and the Host header with one splitter, and compares hosts.
 * SplitHostPort only cuts the text into views and checks that a port is digits; ParseListenAddress
 * adds the port's range and the error texts, while HostOfHeader drops the port and returns its own
 * copy of the host.
 */
#include "server/listen_address.h"

#include <algorithm>
#include <cctype>

#include "server/connection_socket.h"

namespace zarnak {

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// HOST or HOST:PORT split, the brackets of [IPV6] taken off; false when it is neither.
bool SplitHostPort(std::string_view text, std::string_view& host, std::string_view& port) {
  // An empty port with a true result means that none was given. A colon with nothing after it is
  // refused, as AllDigits is false for empty text.
  port = {};
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return false;
    // For [::1]:8080 the bracket closes at 4, so the host is the 3 characters from 1, ::1, and the
    // rest is :8080.
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (rest.empty()) return true;
    if (rest.front() != ':') return false;
    port = rest.substr(1);
    return AllDigits(port);
  }
  const auto colon = text.find(':');
  host = text.substr(0, colon);
  if (colon == std::string_view::npos) return true;
  port = text.substr(colon + 1);
  return AllDigits(port);
}

}  // namespace

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter: tolower is undefined for a negative char other than EOF.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string& error) {
  ListenAddress address{"127.0.0.1", 0};
  std::string_view host = address.host, port = text;
  if (text.find(':') != std::string_view::npos || text.find('[') != std::string_view::npos) {
    // The text holds a colon or bracket here, so front() has a character to read.
    if (text.front() != '[' && std::count(text.begin(), text.end(), ':') > 1) {
      error = "an IPv6 address goes in brackets, as [::1]:8080";
      return std::nullopt;
    }
    if (!SplitHostPort(text, host, port) || port.empty() || host.empty()) {
      error = "it is not HOST:PORT, [IPV6]:PORT or PORT";
      return std::nullopt;
    }
  }
  // The order keeps std::stoi from throwing: by then the port is one to five digits. 70000 gets
  // that far and fails the range.
  if (!AllDigits(port) || port.size() > 5 || std::stoi(std::string(port)) > 65535) {
    error = "the port is not a number from 0 to 65535";
    return std::nullopt;
  }
  // For a port alone, host still views address.host, hence a copy made before the assignment.
  address.host = std::string(host);
  address.port = std::stoi(std::string(port));
  return address;
}

bool IsLoopbackHost(std::string_view host) {
  if (SameLetters(host, "localhost") || SameLetters(host, "localhost.")) return true;
  const std::string text(host);
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1)
    return (reinterpret_cast<const unsigned char*>(&v4)[0]) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
  // The parsed bytes are compared, not the text, so 0:0:0:0:0:0:0:1 matches as ::1 does.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&v6);
  return std::all_of(bytes, bytes + 15, [](unsigned char b) { return b == 0; }) && bytes[15] == 1;
}

std::optional<std::string> HostOfHeader(std::string_view value) {
  std::string_view host, port;
  if (!SplitHostPort(value, host, port) || host.empty()) return std::nullopt;
  return std::string(host);
}

}  // namespace zarnak

// The service's addresses as people write them: the --listen option, and the host a request's
// Host header names, each checked for the loopback address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarnak {

struct ListenAddress {
  std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
  int port = 0;      // 0: a free one
};

// Whether `a` and `b` are the same ASCII text but for the case of letters, as host names and the
// tokens of HTTP headers compare.
bool SameLetters(std::string_view a, std::string_view b);

// HOST:PORT, [IPV6]:PORT, or PORT alone (on 127.0.0.1). An IPv6 address must be in brackets, as
// in a URL: "::1:8080" could be the address ::1:8080 or ::1 with its port. Nothing, with the
// reason in `error`, when the text is none of these.
std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string& error);

// Whether `host` (a name, or an address without brackets) is the loopback address: localhost
// (with or without its final dot, in any case), an IPv4 address of 127.0.0.0/8 in dotted
// decimal, or the IPv6 loopback address ::1 in any of its spellings.
bool IsLoopbackHost(std::string_view host);

// The host of a Host header's value, HOST or HOST:PORT with an IPv6 address in brackets (taken
// off); nothing when the value is not of that form.
std::optional<std::string> HostOfHeader(std::string_view value);

}  // namespace zarnak

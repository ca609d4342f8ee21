/*
 * Table-driven checks of the rules an HTTP service applies around its requests: where it listens,
 * which host names count as loopback, which requests it turns away, and when the client wants the
 * connection ended. In each test one loop feeds the rows to the rule and compares the result,
 * naming the row's input when it differs. Requests are built in memory by MakeRequest, so no
 * socket is opened. In the refusal test the listening host of a row decides whether its Host
 * header is held to loopback names or may be anything.
 */
#include "server/request_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "server/listen_address.h"

namespace zarnak {
namespace {

// The --listen option: what is taken, and each refusal with its reason.
TEST(ParseListenAddress, TakesHostAndPortAndRefusesWithTheReason) {
  // A row with a null host expects a refusal, and then its port is not looked at; a row with a
  // host expects success, and then its error text is not looked at.
  struct Case {
    const char* text;
    const char* host;  // nullptr: refused
    int port;
    const char* error;
  };
  // The reason depends on the form. A text without a colon is judged as a bare port, so
  // "localhost" is a bad number. After HOST: a port of digits out of range, as 65536, is a bad
  // number too, while "-1" or "80x" spoils the whole form. "::1:0" is refused rather than split at
  // its last colon, since it also reads as an address without a port.
  const Case cases[] = {
      {"127.0.0.1:8080", "127.0.0.1", 8080, ""},
      {"8080", "127.0.0.1", 8080, ""},
      {"0", "127.0.0.1", 0, ""},
      {"localhost:0", "localhost", 0, ""},
      {"0.0.0.0:65535", "0.0.0.0", 65535, ""},
      {"[::1]:0", "::1", 0, ""},
      {"[fe80::1%eth0]:80", "fe80::1%eth0", 80, ""},
      {"::1:0", nullptr, 0, "an IPv6 address goes in brackets, as [::1]:8080"},
      {"::1", nullptr, 0, "an IPv6 address goes in brackets, as [::1]:8080"},
      {"fe80::1", nullptr, 0, "an IPv6 address goes in brackets, as [::1]:8080"},
      {"[::1]", nullptr, 0, "it is not HOST:PORT, [IPV6]:PORT or PORT"},
      {"[::1:0", nullptr, 0, "it is not HOST:PORT, [IPV6]:PORT or PORT"},
      {"[]:80", nullptr, 0, "it is not HOST:PORT, [IPV6]:PORT or PORT"},
      {"[::1]x80", nullptr, 0, "it is not HOST:PORT, [IPV6]:PORT or PORT"},
      {"127.0.0.1:", nullptr, 0, "it is not HOST:PORT, [IPV6]:PORT or PORT"},
      {":8080", nullptr, 0, "it is not HOST:PORT, [IPV6]:PORT or PORT"},
      {"", nullptr, 0, "the port is not a number from 0 to 65535"},
      {"localhost", nullptr, 0, "the port is not a number from 0 to 65535"},
      {"127.0.0.1:65536", nullptr, 0, "the port is not a number from 0 to 65535"},
      {"127.0.0.1:123456", nullptr, 0, "the port is not a number from 0 to 65535"},
      {"127.0.0.1:-1", nullptr, 0, "it is not HOST:PORT, [IPV6]:PORT or PORT"},
      {"127.0.0.1:80x", nullptr, 0, "it is not HOST:PORT, [IPV6]:PORT or PORT"},
  };
  for (const Case& c : cases) {
    // A fresh string for each row, so that a reason left by an earlier refusal cannot satisfy a
    // later one.
    std::string error;
    const auto address = ParseListenAddress(c.text, error);
    if (c.host == nullptr) {
      EXPECT_FALSE(address) << c.text;
      EXPECT_EQ(error, c.error) << c.text;
      continue;
    }
    // Ends the test here on an unexpected refusal, because the next lines dereference the result.
    ASSERT_TRUE(address) << c.text << ": " << error;
    EXPECT_EQ(address->host, c.host) << c.text;
    EXPECT_EQ(address->port, c.port) << c.text;
  }
}

TEST(IsLoopbackHost, TakesTheLoopbackNamesAndAddressesAlone) {
  const std::pair<const char*, bool> cases[] = {
      {"localhost", true},
      {"LocalHost", true},
      {"localhost.", true},
      {"127.0.0.1", true},
      {"127.255.3.4", true},
      {"::1", true},
      {"0:0:0:0:0:0:0:1", true},
      {"localhost.example", false},
      {"127.0.0.1.example", false},
      {"127.example", false},
      {"127.1", false},
      {"128.0.0.1", false},
      {"0.0.0.0", false},
      {"::", false},
      {"::2", false},
      {"::ffff:10.0.0.1", false},
      {"", false},
      {"[::1]", false},
  };
  for (const auto& [host, loopback] : cases) EXPECT_EQ(IsLoopbackHost(host), loopback) << host;
}

// A request as the library hands it on: its method and headers.
httplib::Request MakeRequest(const char* method,
                             std::vector<std::pair<const char*, const char*>> headers) {
  httplib::Request request;
  request.method = method;
  // The library's header map holds several values under one name and ignores the case of names.
  // Rows with two Content-Length or two Host headers rely on emplace keeping both.
  for (const auto& [name, value] : headers) request.headers.emplace(name, value);
  return request;
}

// Several rows break more than one rule and so pin which reason wins: a GET with a length of 4 and
// chunked framing is refused for having both framings, not for having a body.
TEST(RefuseRequest, RefusesBodiesOtherMethodsAndOtherHostsWithTheReason) {
  struct Case {
    const char* what;
    httplib::Request request;
    std::string listenHost;  // empty: not a loopback service
    int status;              // 0: answered
    std::string reason;
  };
  // A length counts by its value, so " 000 " is no body while "0x0" is not a number. Two lengths
  // are refused even when they agree. With an empty listening host any single Host passes, yet two
  // Hosts are still refused.
  const Case cases[] = {
      {"a plain GET", MakeRequest("GET", {{"Host", "127.0.0.1:8080"}}), "127.0.0.1", 0, ""},
      {"a HEAD without Host", MakeRequest("HEAD", {}), "127.0.0.1", 0, ""},
      {"Content-Length: 0", MakeRequest("GET", {{"Content-Length", "0"}}), "", 0, ""},
      {"Content-Length: 000", MakeRequest("GET", {{"Content-Length", " 000 "}}), "", 0, ""},
      {"a POST", MakeRequest("POST", {}), "", 405, "the service answers GET and HEAD alone"},
      {"an OPTIONS", MakeRequest("OPTIONS", {}), "", 405, "the service answers GET and HEAD alone"},
      {"both framings",
       MakeRequest("GET", {{"Content-Length", "4"}, {"Transfer-Encoding", "chunked"}}), "", 400,
       "a request with both Content-Length and Transfer-Encoding"},
      {"both framings, an empty length",
       MakeRequest("GET", {{"Transfer-Encoding", "chunked"}, {"content-length", "0"}}), "", 400,
       "a request with both Content-Length and Transfer-Encoding"},
      {"a chunked GET", MakeRequest("GET", {{"Transfer-Encoding", "chunked"}}), "", 400,
       "a GET request carries no body"},
      {"a GET with a body", MakeRequest("GET", {{"Content-Length", "25"}}), "", 400,
       "a GET request carries no body"},
      {"a HEAD with a body", MakeRequest("HEAD", {{"Content-Length", "1"}}), "", 400,
       "a HEAD request carries no body"},
      {"two lengths", MakeRequest("GET", {{"Content-Length", "0"}, {"Content-Length", "0"}}), "",
       400, "more than one Content-Length"},
      {"a length not a number", MakeRequest("GET", {{"Content-Length", "-1"}}), "", 400,
       "the Content-Length is not a number"},
      {"a length in hexadecimal", MakeRequest("GET", {{"Content-Length", "0x0"}}), "", 400,
       "the Content-Length is not a number"},
      {"another host", MakeRequest("GET", {{"Host", "attacker.example"}}), "127.0.0.1", 421,
       "the Host names another server than this loopback service"},
      {"another host, the port ours", MakeRequest("GET", {{"Host", "attacker.example:8080"}}),
       "127.0.0.1", 421, "the Host names another server than this loopback service"},
      {"another loopback address", MakeRequest("GET", {{"Host", "127.0.0.2"}}), "127.0.0.1", 0, ""},
      {"the IPv6 loopback", MakeRequest("GET", {{"Host", "[::1]:8080"}}), "127.0.0.1", 0, ""},
      {"localhost in capitals", MakeRequest("GET", {{"Host", "LOCALHOST"}}), "::1", 0, ""},
      {"the host listened on", MakeRequest("GET", {{"Host", "LocalHost:1"}}), "localhost", 0, ""},
      {"a Host not HOST:PORT", MakeRequest("GET", {{"Host", "[::1]:x"}}), "127.0.0.1", 400,
       "the Host is not HOST or HOST:PORT"},
      {"two Hosts", MakeRequest("GET", {{"Host", "127.0.0.1"}, {"Host", "127.0.0.1"}}), "", 400,
       "more than one Host"},
      {"any host off the loopback", MakeRequest("GET", {{"Host", "sky.example:80"}}), "", 0, ""},
  };
  for (const Case& c : cases) {
    const auto refusal = RefuseRequest(c.request, c.listenHost);
    // No refusal is compared as status 0 with an empty reason, which lets answered and refused
    // rows share the same two checks.
    EXPECT_EQ(refusal ? refusal->status : 0, c.status) << c.what;
    EXPECT_EQ(refusal ? refusal->reason : "", c.reason) << c.what;
  }
}

TEST(AsksToClose, FindsTheCloseTokenInAnyCaseAmongOthers) {
  // The value is a comma-separated list whose items are compared whole, without surrounding
  // blanks: " TE ,CLOSE " holds the token, "closed" and "enclose" do not. The token may also stand
  // in a second Connection header.
  const std::pair<std::vector<std::pair<const char*, const char*>>, bool> cases[] = {
      {{{"Connection", "close"}}, true},
      {{{"Connection", "Close"}}, true},
      {{{"connection", "keep-alive, close"}}, true},
      {{{"Connection", " TE ,CLOSE "}}, true},
      {{{"Connection", "keep-alive"}, {"Connection", "close"}}, true},
      {{{"Connection", "keep-alive"}}, false},
      {{{"Connection", "closed"}}, false},
      {{{"Connection", "enclose"}}, false},
      {{{"X-Connection", "close"}}, false},
      {{}, false},
  };
  for (const auto& [headers, closes] : cases) {
    const httplib::Request request = MakeRequest("GET", headers);
    // The row without headers has no first value to print, hence the guard before headers[0].
    EXPECT_EQ(AsksToClose(request), closes) << (headers.empty() ? "" : headers[0].second);
  }
}

}  // namespace
}  // namespace zarnak

// zarnak-server: an IVOA Simple Cone Search 1.03 service of a catalogue folder, for TOPCAT,
// Aladin, pyvo, STILTS and any other cone search client. It listens on the loopback address
// unless told otherwise, logs a line per request on standard error, and stops cleanly on
// SIGINT or SIGTERM (Ctrl+C on Windows).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "server/cone_server.h"
#include "server/stop_signals.h"
#include "system/command_line.h"
#include "system/process_signals.h"
#include "system/usable_cores.h"

namespace {

// HOST:PORT, [V6HOST]:PORT or PORT alone (on the loopback address); false when it is none.
bool ParseListen(const std::string& text, std::string& host, int& port) {
  host = "127.0.0.1";
  std::string portText = text;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find("]:");
    if (close == std::string::npos) return false;
    // In "[::1]:8080" the "]:" is at 4, so the host is the 3 characters from 1, "::1", and the
    // port text starts at 6.
    host = text.substr(1, close - 1);
    portText = text.substr(close + 2);
  } else if (const auto colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    portText = text.substr(colon + 1);
  }
  // Five digits at most keep the sum below at 99999 or less, so it cannot overflow before the
  // range is tested.
  if (host.empty() || portText.empty() || portText.size() > 5) return false;
  port = 0;
  for (const char c : portText) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + (c - '0');
  }
  // 65535 passes and 65536 does not; 0 passes too, as the request for a free port.
  return port <= 65535;
}

bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

}  // namespace

// Returns 0 after a run that succeeded, 1 when the address cannot be bound or the run fails, and 2
// for a --listen that does not parse; errors in the options end with CLI11's own codes.
int main(int argc, char** argv) {
  zarnak::IgnoreFileSizeSignal();
  zarnak::IgnoreBrokenPipeSignal();
  std::string catalog, listen = "127.0.0.1:8080";
  std::size_t maxRows = 0;
  unsigned threads = 0;
  CLI::App app{
      "Serves a USNO-SA1.0/A2.0 catalogue folder as an IVOA Simple Cone Search 1.03 service: "
      "GET /scs?RA=&DEC=&SR= (ICRS decimal degrees; VERB=1 for the positions alone) answers a "
      "VOTable of every star in the cone, with the values zarnak-query --ra --dec --radius "
      "writes; / says how to add the service to TOPCAT, Aladin, pyvo and STILTS; "
      "/availability is its VOSI availability. It listens on the loopback address unless told "
      "otherwise, writes a line per request to standard error and stops on SIGINT or SIGTERM "
      "(Ctrl+C).\n\nExample: zarnak-server --catalog ~/usno --listen 127.0.0.1:8080",
      "zarnak-server"};
  app.set_version_flag("--version", "zarnak-server " ZARNAK_VERSION);
  // On Windows CLI11 would by default take "/name" for an option; with this off, a value that
  // starts with a slash stays a value.
  app.allow_windows_style_options(false);
  app.add_option("--catalog", catalog, "folder of the zone files (zoneNNNN.cat, zoneNNNN.acc)")
      ->required();
  app.add_option("--listen", listen,
                 "address and port to listen on, HOST:PORT or [IPV6]:PORT; port 0 takes a free "
                 "one. Another address than the loopback one opens the service to that network")
      ->capture_default_str();
  app.add_option(
         "--max-rows", maxRows,
         "rows of an answer at most; a longer answer is cut there and says so "
         "(QUERY_STATUS OVERFLOW); the rows are then held until the limit is passed. No limit "
         "unless given")
      ->check(CLI::PositiveNumber);
  app.add_option("--threads", threads,
                 "connections served at once (default: 4 for each usable core, at least 16)")
      ->check(CLI::Range(1u, 1024u));
  // The pointers that argv() gives lead into this object, so it has to live while the parse reads
  // them.
  const zarnak::CommandLine line(argc, argv);
  // The macro itself returns from main() after --help, --version or a bad option, so nothing below
  // runs then.
  CLI11_PARSE(app, line.argc(), line.argv());

  std::string host;
  int port = 0;
  if (!ParseListen(listen, host, port)) {
    std::fprintf(stderr, "zarnak-server: --listen: \"%s\" is not HOST:PORT\n", listen.c_str());
    return 2;
  }
  zarnak::ServerSettings settings;
  settings.catalog = catalog;
  // The option's check refuses 0, so 0 here means that it was not given, and the default of the
  // settings stands.
  if (maxRows > 0) settings.maxRows = maxRows;
  // 2 usable cores give max(16, 8) = 16 connections, 8 cores give 32.
  settings.threads = threads > 0 ? threads : std::max(16u, 4 * zarnak::UsableCores());
  zarnak::ConeServer server(settings);
  // Declared after the server and so destroyed before it: the callback holds a reference to the
  // server.
  zarnak::StopSignals signals([&server] { server.Stop(); });
  // The result is the port to show: with port 0 it is the one the system chose. A negative result
  // is a failure.
  const int bound = server.Bind(host, port);
  if (bound < 0) {
    std::fprintf(stderr, "zarnak-server: cannot listen on %s port %d\n", host.c_str(), port);
    return 1;
  }
  // In a URL an IPv6 address needs brackets to keep its colons apart from the port: ::1 is shown
  // as [::1].
  const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (!IsLoopback(host))
    std::fprintf(stdout,
                 "zarnak-server: listening on %s, not the loopback address: the service is open "
                 "to that network\n",
                 host.c_str());
  std::fprintf(stdout, "zarnak-server: cone search of %s at http://%s:%d/scs\n", catalog.c_str(),
               shown.c_str(), bound);
  // Output to a pipe or a file is buffered, so without this a program that started the service
  // could wait for the address until the service ends.
  std::fflush(stdout);
  const bool served = server.Run();
  std::fprintf(stderr, "zarnak-server: stopped\n");
  return served ? 0 : 1;
}

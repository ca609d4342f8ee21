// zarnak-server: an IVOA Simple Cone Search 1.03 service of a catalogue folder, for TOPCAT,
// Aladin, pyvo, STILTS and any other cone search client. It listens on the loopback address
// unless told otherwise, logs a line per request on standard error, stops cleanly on SIGINT or
// SIGTERM (Ctrl+C on Windows) and lets SIGHUP pass.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "server/cone_server.h"
#include "server/heap_release.h"
#include "server/listen_address.h"
#include "server/stop_signals.h"
#include "system/command_line.h"
#include "system/process_signals.h"
#include "system/usable_cores.h"

// The exit status is 2 for an address that does not parse, 1 when binding fails or Run returns
// false, and 0 when Run returns true.
int main(int argc, char** argv) {
  zarnak::IgnoreFileSizeSignal();
  zarnak::IgnoreBrokenPipeSignal();
  zarnak::ReleaseLargeBlocksPromptly();
  std::string catalog, listen = "127.0.0.1:8080";
  // Zero stands for an option not given, here and for the threads: the checks below refuse an
  // explicit 0, so the two cannot be confused.
  std::size_t maxRows = 0;
  unsigned threads = 0;
  unsigned sendTimeout = zarnak::kStalledWriteTime.count();
  CLI::App app{
      "Serves a USNO-SA1.0/A2.0 catalogue folder as an IVOA Simple Cone Search 1.03 service: "
      "GET /scs?RA=&DEC=&SR= (ICRS decimal degrees; VERB=1 for the positions alone) answers a "
      "VOTable of every star in the cone, with the values zarnak-query --ra --dec --radius "
      "writes; / says how to add the service to TOPCAT, Aladin, pyvo and STILTS; "
      "/availability is its VOSI availability. It listens on the loopback address unless told "
      "otherwise, writes a line per request to standard error, stops on SIGINT or SIGTERM "
      "(Ctrl+C) and goes on through SIGHUP.\n\nExample: zarnak-server --catalog ~/usno --listen "
      "127.0.0.1:8080",
      "zarnak-server"};
  app.set_version_flag("--version", "zarnak-server " ZARNAK_VERSION);
  // On Windows the parser would otherwise take an argument beginning with a slash for an option;
  // with this off, the syntax is the same on every system.
  app.allow_windows_style_options(false);
  app.add_option("--catalog", catalog, "folder of the zone files (zoneNNNN.cat, zoneNNNN.acc)")
      ->required();
  app.add_option("--listen", listen,
                 "address and port to listen on, HOST:PORT or [IPV6]:PORT (an IPv6 address in "
                 "brackets); port 0 takes a free one, and a port that another program holds is "
                 "refused. On the loopback address a request must name a loopback host in its "
                 "Host header, if it has one; another address opens the service to that network "
                 "and takes any Host")
      ->capture_default_str();
  app.add_option(
         "--max-rows", maxRows,
         "rows of an answer at most; a longer answer is cut there and says so "
         "(QUERY_STATUS OVERFLOW); the rows are then held until the limit is passed. No limit "
         "unless given")
      ->check(CLI::PositiveNumber);
  app.add_option("--threads", threads,
                 "requests answered at once (default: 4 for each usable core, at least 16); "
                 "connections waiting for their request's bytes take no thread")
      ->check(CLI::Range(1u, 1024u));
  app.add_option("--send-timeout", sendTimeout,
                 "seconds a client may take nothing of its answer before the service lets it go "
                 "(and says so in its log)")
      ->capture_default_str()
      ->check(CLI::Range(1u, 86400u));
  const zarnak::CommandLine line(argc, argv);
  // The macro returns from main on --help, --version or a bad option, with the parser's own exit
  // code, so nothing below runs then.
  CLI11_PARSE(app, line.argc(), line.argv());

  std::string error;
  const auto address = zarnak::ParseListenAddress(listen, error);
  if (!address) {
    std::fprintf(stderr, "zarnak-server: --listen %s: %s\n", listen.c_str(), error.c_str());
    return 2;
  }
  const std::string& host = address->host;
  zarnak::ServerSettings settings;
  settings.catalog = catalog;
  if (maxRows > 0) settings.maxRows = maxRows;
  // Without --threads, 2 usable cores give max(16, 8) = 16 and 8 cores give 32; a given --threads
  // 3 is taken as it is, below that floor.
  settings.threads = threads > 0 ? threads : std::max(16u, 4 * zarnak::UsableCores());
  settings.sendTimeout = std::chrono::seconds(sendTimeout);
  zarnak::ConeServer server(settings);
  // Declared after the server, so destroyed before it: the callback holds a reference to the
  // server and must not outlive it.
  zarnak::StopSignals signals([&server] { server.Stop(); });
  // The port in use, or a negative number on failure; when port 0 was asked for, only this value
  // tells clients where to connect, so the URL below prints it.
  const int bound = server.Bind(host, address->port, error);
  if (bound < 0) {
    std::fprintf(stderr, "zarnak-server: cannot listen on %s port %d: %s\n", host.c_str(),
                 address->port, error.c_str());
    return 1;
  }
  const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (!zarnak::IsLoopbackHost(host))
    std::fprintf(stdout,
                 "zarnak-server: listening on %s, not the loopback address: the service is open "
                 "to that network\n",
                 host.c_str());
  std::fprintf(stdout, "zarnak-server: cone search of %s at http://%s:%d/scs\n", catalog.c_str(),
               shown.c_str(), bound);
  // Into a pipe or a file, stdout is usually held in a buffer; without the flush, a program
  // waiting for the address might not see it while the service runs.
  std::fflush(stdout);
  const bool served = server.Run();
  std::fprintf(stderr, "zarnak-server: stopped\n");
  return served ? 0 : 1;
}

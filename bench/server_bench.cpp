// zarnak-server under load, on loopback only, every phase bounded in time and in requests: 16
// clients asking 1' cones at random places of the full-size sample (cones a second, latency
// percentiles, the server's memory after 1 000 and after 100 000 requests); 8 clients asking
// 5-degree cones at once against one alone; the same 16 clients beside a stalled connection
// and a half-sent request.
//
//   server_bench [CATALOG]
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"

// Handed to posix_spawn, so that the server runs with this program's environment.
extern char** environ;

namespace {

using zarnak::bench::Seconds;

struct Server {
  pid_t pid = -1;
  int port = 0;
};

// Starts zarnak-server on a free loopback port and reads its address line.
Server StartServer(const std::string& catalog) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The server's standard output becomes the write end of the pipe, and its standard error is
  // discarded.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string program = ZARNAK_SERVER_PROGRAM;
  // Port 0 lets the system pick a free port, so the real one is known only from the line the
  // server prints.
  std::vector<std::string> words = {program, "--catalog", catalog, "--listen", "127.0.0.1:0"};
  std::vector<char*> argv;
  // These pointers lead into the strings of `words`, which must stay unchanged until the spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Server server;
  if (posix_spawn(&server.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
    return {};
  // With this copy of the write end left open, the read loop below would never see the end of the
  // pipe if the server exited without printing a line.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  const auto colon = line.rfind(':');
  if (colon != std::string::npos) server.port = std::atoi(line.c_str() + colon + 1);
  return server;
}

long long ServerRss(pid_t pid) {
  std::FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  char line[256];
  long long kb = -1;
  while (status && std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmRSS: %lld kB", &kb) == 1) break;
  if (status) std::fclose(status);
  return kb * 1024;
}

struct Figures {
  std::size_t requests = 0, failed = 0;
  double seconds = 0;
  std::vector<double> latencies;  // seconds
  // Sorts the latencies in place, then takes the one at index p * n, held to the last: of 8
  // latencies p = 0.5 gives index 4, the fifth smallest.
  double Percentile(double p) {
    if (latencies.empty()) return 0;
    std::sort(latencies.begin(), latencies.end());
    return latencies[std::min(latencies.size() - 1, std::size_t(p * latencies.size()))];
  }
};

// `clients` threads asking cones of `radius` degrees at random places until `count` requests
// in all or `limit` seconds.
Figures Load(int port, int clients, double radius, std::size_t count, double limit) {
  std::atomic<std::size_t> next{0};
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed; the sums are taken after the joins.
  std::vector<Figures> each(clients);
  const double start = Seconds();
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t)
    threads.emplace_back([&, t] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(30, 0);
      // The seed depends only on the client's number, so every load repeats the same sequence of
      // places for that client.
      std::mt19937_64 random(1000 + t);
      std::uniform_real_distribution<double> unit(0, 1);
      char path[160];
      // The shared counter hands out each request once, whichever client is free. The time limit
      // is checked only before a request, so one already under way may run past it.
      while (next++ < count && Seconds() - start < limit) {
        const double ra = 360 * unit(random);
        // The arcsine spreads the places evenly over the sphere, where an even spread in
        // declination would crowd the poles: a draw of 0.75 gives asin(0.5), 30 degrees.
        const double dec = std::asin(2 * unit(random) - 1) * 180 / M_PI;
        std::snprintf(path, sizeof path, "/scs?RA=%.6f&DEC=%.6f&SR=%.8f", ra, dec, radius);
        const double asked = Seconds();
        const auto answer = client.Get(path);
        each[t].latencies.push_back(Seconds() - asked);
        ++each[t].requests;
        // A missing answer is tested first, before its status is looked at. A body without the
        // closing tag counts as failed even with status 200.
        if (!answer || answer->status != 200 ||
            answer->body.find("</VOTABLE>") == std::string::npos)
          ++each[t].failed;
      }
    });
  for (std::thread& t : threads) t.join();
  Figures all;
  all.seconds = Seconds() - start;
  for (Figures& f : each) {
    all.requests += f.requests;
    all.failed += f.failed;
    all.latencies.insert(all.latencies.end(), f.latencies.begin(), f.latencies.end());
  }
  return all;
}

void Report(const char* what, Figures f) {
  std::printf(
      "%-52s %7zu requests in %5.2f s: %7.0f a second, p50 %6.2f ms, p99 %6.2f ms, "
      "%zu failed\n",
      what, f.requests, f.seconds, f.requests / f.seconds, 1000 * f.Percentile(0.5),
      1000 * f.Percentile(0.99), f.failed);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string catalog = zarnak::bench::CatalogFolder(argc, argv);
  const Server server = StartServer(catalog);
  if (server.port <= 0) {
    std::fprintf(stderr, "server_bench: zarnak-server did not start\n");
    return 1;
  }
  std::printf("zarnak-server (pid %d) at 127.0.0.1:%d, catalogue %s, %u cores\n", server.pid,
              server.port, catalog.c_str(), std::thread::hardware_concurrency());
  // Warms the server up before the first memory reading; its figures are dropped.
  Load(server.port, 16, 1.0 / 60, 1000, 10);
  const long long rssWarm = ServerRss(server.pid);
  Figures small = Load(server.port, 16, 1.0 / 60, 100000, 120);
  Report("16 clients, cones of 1'", small);
  const long long rssAfter = ServerRss(server.pid);
  std::printf("server memory (RSS): %.1f MB after 1 000 requests, %.1f MB after %zu more\n",
              rssWarm / 1e6, rssAfter / 1e6, small.requests);

  Figures one = Load(server.port, 1, 5.0, 1, 60);
  Report("1 client, one cone of 5 degrees", one);
  // Eight requests shared by eight clients: the ratio printed below is near 1 if similar cones are
  // served in parallel, and near 8 if they are served one after another.
  Figures eight = Load(server.port, 8, 5.0, 8, 60);
  Report("8 clients, a cone of 5 degrees each at once", eight);
  std::printf("8 cones of 5 degrees at once take %.2f times one alone\n",
              eight.seconds / one.seconds);

  // A connection that sends nothing and one that stops in the middle of its request line.
  httplib::Client idle("127.0.0.1", server.port);
  // These sockets stay open until the load beside them is over, since closing them earlier would
  // free the server of them.
  std::vector<int> stalled;
  for (const char* sent : {"", "GET /scs?RA=10&DEC=1"}) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && *sent)
      (void)!write(s, sent, std::char_traits<char>::length(sent));
    stalled.push_back(s);
  }
  Report("16 clients beside a stalled and a half-sent request",
         Load(server.port, 16, 1.0 / 60, 20000, 4));
  for (int s : stalled) close(s);

  const double stopAt = Seconds();
  kill(server.pid, SIGTERM);
  int status = 0;
  // Waits for the process to be gone, so the time printed covers the whole shutdown; an end by a
  // signal is shown as exit code -1.
  waitpid(server.pid, &status, 0);
  std::printf("SIGTERM: stopped in %.2f s, exit code %d\n", Seconds() - stopAt,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}

// zarnak-server under load, on loopback only, every phase bounded in time and in requests: 16
// clients asking 1' cones at random places of the full-size sample (cones a second, latency
// percentiles, the server's memory after 1 000 and after 100 000 requests); 8 clients asking
// 5-degree cones at once against one alone; the same 16 clients beside a stalled connection
// and a half-sent request. Then, when asked, the long versions of two tests of
// tests/server:
//   --slow-clients SECONDS  1 000 connections sending their heads a byte at a time, each one the
//                           service closes opened again, and meanwhile a normal request every
//                           0.2 s on a new connection: its latency, and the server's memory;
//   --soak SECONDS          16 clients of 1' cones beside 4 clients of 20-degree cones (some
//                           360 MB each), the server's memory every 30 s and 5 s after the end.
//
//   server_bench [CATALOG [SERVER]] [--slow-clients SECONDS] [--soak SECONDS]
//
// SERVER is the zarnak-server to run, this build's by default (another build's, to compare).
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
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
Server StartServer(const std::string& catalog, std::string program) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> words = {program, "--catalog", catalog, "--listen", "127.0.0.1:0"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Server server;
  if (posix_spawn(&server.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
    return {};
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

// A socket connected to the server on loopback, blocking or not; -1 when it cannot be.
int Connect(int port, bool blocking) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (s >= 0) close(s);
    return -1;
  }
  if (!blocking) fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
  return s;
}

// Whether the server closed `s` (or answered it, before closing).
bool Closed(int s) {
  char answer[512];
  const ssize_t got = recv(s, answer, sizeof answer, 0);
  return got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

// `count` connections sending a request's head a byte at a time, every 50 ms, for `seconds`,
// each one the server closes opened again; a normal request every 0.2 s meanwhile.
void SlowClients(const Server& server, std::size_t count, double seconds) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, count + 256));
  setrlimit(RLIMIT_NOFILE, &files);
  const std::string head = "GET /scs?RA=1&DEC=1&SR=1 HTTP/1.1\r\nX-Slow: " + std::string(4000, 's');
  std::vector<int> slow(count, -1);
  std::vector<std::size_t> sent(count, 0);
  std::size_t reopened = 0;
  std::atomic<bool> done{false};
  Figures normal;
  std::thread prober([&] {
    while (!done) {
      httplib::Client client("127.0.0.1", server.port);
      client.set_read_timeout(30, 0);
      const double asked = Seconds();
      const auto answer = client.Get("/availability");
      normal.latencies.push_back(Seconds() - asked);
      ++normal.requests;
      if (!answer || answer->status != 200) ++normal.failed;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  const double start = Seconds();
  while (Seconds() - start < seconds) {
    for (std::size_t i = 0; i < count; ++i) {
      if (slow[i] >= 0 && Closed(slow[i])) {
        close(slow[i]);
        slow[i] = -1;
      }
      if (slow[i] < 0) {
        slow[i] = Connect(server.port, false);
        sent[i] = 0;
        if (slow[i] >= 0) ++reopened;
      }
      if (slow[i] >= 0 && sent[i] < head.size() &&
          send(slow[i], head.data() + sent[i], 1, MSG_NOSIGNAL) == 1)
        ++sent[i];
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  done = true;
  prober.join();
  normal.seconds = Seconds() - start;
  for (int s : slow)
    if (s >= 0) close(s);
  std::printf("%zu slow clients for %.0f s: %zu connections opened, the server's memory %.1f MB\n",
              count, seconds, reopened, ServerRss(server.pid) / 1e6);
  std::printf(
      "  a normal request every 0.2 s beside them: %zu, p50 %.1f ms, p99 %.1f ms, "
      "the longest %.1f ms, %zu failed\n",
      normal.requests, 1000 * normal.Percentile(0.5), 1000 * normal.Percentile(0.99),
      1000 * normal.Percentile(1.0), normal.failed);
}

// Small and large cones at once for `seconds`, the server's memory along the way.
void Soak(const Server& server, double seconds) {
  const long long idle = ServerRss(server.pid);
  std::atomic<bool> done{false};
  std::atomic<std::size_t> large{0}, failed{0};
  std::vector<std::thread> askers;
  for (int t = 0; t < 4; ++t)
    askers.emplace_back([&, t] {
      std::mt19937_64 random(2000 + t);
      std::uniform_real_distribution<double> unit(0, 1);
      httplib::Client client("127.0.0.1", server.port);
      client.set_read_timeout(120, 0);
      char path[160];
      while (!done) {
        std::snprintf(path, sizeof path, "/scs?RA=%.4f&DEC=%.4f&SR=20", 360 * unit(random),
                      std::asin(2 * unit(random) - 1) * 180 / M_PI);
        const auto answer = client.Get(path, [](const char*, std::size_t) { return true; });
        ++large;
        if (!answer || answer->status != 200) ++failed;
      }
    });
  const double start = Seconds();
  std::atomic<std::size_t> small{0}, smallFailed{0};
  std::thread smallCones([&] {
    while (!done) {
      const Figures some = Load(server.port, 16, 1.0 / 60, 20000, 5);
      small += some.requests;
      smallFailed += some.failed;
    }
  });
  for (double next = 30; next <= seconds; next += 30) {
    while (Seconds() - start < next) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf("  after %4.0f s: %zu large cones, %zu small, the server's memory %.1f MB\n", next,
                large.load(), small.load(), ServerRss(server.pid) / 1e6);
    std::fflush(stdout);
  }
  done = true;
  for (std::thread& t : askers) t.join();
  smallCones.join();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  std::printf(
      "soak of %.0f s: %zu cones of 20 degrees and %zu of 1' (%zu failed); the server's "
      "memory %.1f MB idle before, %.1f MB 5 s after\n",
      seconds, large.load(), small.load(), failed + smallFailed, idle / 1e6,
      ServerRss(server.pid) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  double slowSeconds = 0, soakSeconds = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if ((word == "--slow-clients" || word == "--soak") && i + 1 < argc)
      (word == "--soak" ? soakSeconds : slowSeconds) = std::atof(argv[++i]);
    else
      positional.push_back(word);
  }
  const std::string catalog =
      positional.empty() ? zarnak::bench::CatalogFolder(1, argv) : positional[0];
  const Server server =
      StartServer(catalog, positional.size() > 1 ? positional[1] : ZARNAK_SERVER_PROGRAM);
  if (server.port <= 0) {
    std::fprintf(stderr, "server_bench: zarnak-server did not start\n");
    return 1;
  }
  std::printf("zarnak-server (pid %d) at 127.0.0.1:%d, catalogue %s, %u cores\n", server.pid,
              server.port, catalog.c_str(), std::thread::hardware_concurrency());
  Load(server.port, 16, 1.0 / 60, 1000, 10);
  const long long rssWarm = ServerRss(server.pid);
  Figures small = Load(server.port, 16, 1.0 / 60, 100000, 120);
  Report("16 clients, cones of 1'", small);
  const long long rssAfter = ServerRss(server.pid);
  std::printf("server memory (RSS): %.1f MB after 1 000 requests, %.1f MB after %zu more\n",
              rssWarm / 1e6, rssAfter / 1e6, small.requests);

  Figures one = Load(server.port, 1, 5.0, 1, 60);
  Report("1 client, one cone of 5 degrees", one);
  Figures eight = Load(server.port, 8, 5.0, 8, 60);
  Report("8 clients, a cone of 5 degrees each at once", eight);
  std::printf("8 cones of 5 degrees at once take %.2f times one alone\n",
              eight.seconds / one.seconds);

  // A connection that sends nothing and one that stops in the middle of its request line.
  httplib::Client idle("127.0.0.1", server.port);
  std::vector<int> stalled;
  for (const char* sent : {"", "GET /scs?RA=10&DEC=1"}) {
    const int s = Connect(server.port, true);
    if (s >= 0 && *sent) (void)!write(s, sent, std::char_traits<char>::length(sent));
    stalled.push_back(s);
  }
  Report("16 clients beside a stalled and a half-sent request",
         Load(server.port, 16, 1.0 / 60, 20000, 4));
  for (int s : stalled)
    if (s >= 0) close(s);
  if (slowSeconds > 0) SlowClients(server, 1000, slowSeconds);
  if (soakSeconds > 0) Soak(server, soakSeconds);

  const double stopAt = Seconds();
  kill(server.pid, SIGTERM);
  int status = 0;
  waitpid(server.pid, &status, 0);
  std::printf("SIGTERM: stopped in %.2f s, exit code %d\n", Seconds() - stopAt,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}

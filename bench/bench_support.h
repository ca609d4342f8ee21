// Small helpers the benchmark programs share: a wall clock, the process's memory figures, a
// program's run with its time and peak, and the full-size sample catalogue's folder.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace zarnak::bench {

inline double Seconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// A field of /proc/self/status in bytes: "VmRSS" (resident now) or "VmHWM" (resident peak).
inline long long StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + key.size()) * 1024;
  return -1;
}

// How a program's run went: its wall time, its resident peak and whether it succeeded.
struct Figures {
  double seconds = 1e9;
  long peakKb = 0;
  bool ok = true;
};

// Runs `program` with `args`, its standard output and error to /dev/null.
inline Figures RunProgram(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> copies = args;
  copies.insert(copies.begin(), program);
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);  // the child must not write what is buffered here
  const double start = Seconds();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return {Seconds() - start, usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// The folder of the full-size catalogue: the first argument, or bench-data/full.
inline std::string CatalogFolder(int argc, char** argv) {
  if (argc > 1) return argv[1];
  return ZARNAK_SOURCE_DIR "/bench-data/full";
}

}  // namespace zarnak::bench

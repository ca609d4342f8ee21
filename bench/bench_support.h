// Small helpers the benchmark programs share: a wall clock, the process's memory figures, and
// the full-size sample catalogue's folder.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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

// The folder of the full-size catalogue: the first argument, or bench-data/full.
inline std::string CatalogFolder(int argc, char** argv) {
  if (argc > 1) return argv[1];
  return ZARNAK_SOURCE_DIR "/bench-data/full";
}

}  // namespace zarnak::bench

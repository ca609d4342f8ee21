// What the two Clear list benchmarks print: the resident size (VmRSS) at the start, with a
// whole-sky list, and after clearing it, for a few runs of search and clear.
#pragma once

#include <cstddef>
#include <cstdio>

#include "bench/bench_support.h"

namespace zarnak::bench {

class ClearReport {
 public:
  // Prints the title and the resident size now, the level the runs are measured against.
  ClearReport(const char* title, const char* startLabel) : start_(StatusBytes("VmRSS")) {
    std::printf("%s (resident size, VmRSS)\n", title);
    std::printf("  %-24s %9.1f MB\n", startLabel, Megabytes(start_));
  }

  // Call with the list still full; `clear` empties it.
  template <typename Clear>
  void Run(int run, std::size_t listed, Clear clear) {
    const long long listedBytes = StatusBytes("VmRSS");
    clear();
    afterClear_ = StatusBytes("VmRSS");
    std::printf("  run %d: %zu rows  %9.1f MB listed (%.2f bytes a row), %7.1f MB after Clear\n",
                run, listed, Megabytes(listedBytes),
                static_cast<double>(listedBytes - start_) / static_cast<double>(listed),
                Megabytes(afterClear_));
  }

  ~ClearReport() {
    std::printf("  kept after the last Clear: %.1f MB above the start\n",
                Megabytes(afterClear_ - start_));
  }

 private:
  static double Megabytes(long long bytes) { return static_cast<double>(bytes) / (1 << 20); }

  long long start_;
  long long afterClear_ = start_;
};

}  // namespace zarnak::bench

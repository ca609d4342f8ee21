// zarnak-query's output formats against its rows format, for the same stars of the full-size
// sample catalogue: a slice of 2 h of right ascension over every declination and the whole sky,
// each written to /dev/null and to a file, every core; the best of five runs, the ratio to the
// rows format's time, and the program's peak resident size.
//
//   formats_bench [CATALOG_DIR]     (bench/make-full-catalog writes the catalogue first)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

using zarnak::bench::Figures;
using zarnak::bench::RunProgram;

Figures RunOnce(const std::vector<std::string>& args) {
  return RunProgram(ZARNAK_QUERY_PROGRAM, args);
}

Figures Best(const std::vector<std::string>& args) {
  Figures best;
  for (int run = 0; run < 5; ++run) {
    const Figures f = RunOnce(args);
    best.ok = best.ok && f.ok;
    best.seconds = std::min(best.seconds, f.seconds);
    best.peakKb = std::max(best.peakKb, f.peakKb);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = zarnak::bench::CatalogFolder(argc, argv);
  const std::string out = ZARNAK_SOURCE_DIR "/bench-data/formats-out";
  std::filesystem::create_directories(out);
  const struct {
    const char* name;
    const char* ra2;
  } slices[] = {{"2 h of right ascension, every declination", "2"}, {"the whole sky", "24"}};
  const std::vector<std::string> formats = {"rows", "csv", "tsv", "votable", "votable-binary2",
                                            "fits"};
  for (const auto& slice : slices) {
    std::printf("%s\n", slice.name);
    std::printf("  %-16s %10s %7s %9s   %10s %7s %9s\n", "format", "/dev/null", "ratio", "peak MB",
                "to a file", "ratio", "peak MB");
    double rowsNull = 0, rowsFile = 0;
    for (const std::string& format : formats) {
      const std::vector<std::string> search = {"--catalog", root,      "--ra1",    "0",
                                               "--ra2",     slice.ra2, "--dec1",   "-90",
                                               "--dec2",    "90",      "--format", format};
      std::vector<std::string> toNull = search, toFile = search;
      toNull.insert(toNull.end(), {"--output", "/dev/null"});
      const std::string file = out + "/list." + format;
      toFile.insert(toFile.end(), {"--output", file});
      const Figures n = Best(toNull), f = Best(toFile);
      std::filesystem::remove(file);
      if (!n.ok && !f.ok) {
        std::printf("  %-16s (not written: zarnak-query refused it)\n", format.c_str());
        continue;
      }
      if (format == "rows") rowsNull = n.seconds, rowsFile = f.seconds;
      if (n.ok)
        std::printf("  %-16s %8.3f s %6.2fx %9.0f", format.c_str(), n.seconds, n.seconds / rowsNull,
                    n.peakKb / 1024.0);
      else
        std::printf("  %-16s %28s", format.c_str(), "(needs a file)");
      std::printf("   %8.3f s %6.2fx %9.0f\n", f.seconds, f.seconds / rowsFile, f.peakKb / 1024.0);
    }
  }
  return 0;
}

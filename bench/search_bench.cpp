// The whole-sky search over the full-size sample catalogue, against reading the same star files
// straight through in large blocks, in the same run and with the files in the page cache.
//
//   search_bench [CATALOG_DIR]      (bench/run-search writes the catalogue first)
#include <cstdio>
#include <vector>

#include "bench/bench_support.h"
#include "catalog/read_only_file.h"
#include "catalog/row_store.h"
#include "catalog/row_store_sink.h"
#include "catalog/search.h"

using namespace zarnak;

namespace {

// Reads every star file from its first byte to its last in 768 KiB blocks; returns the bytes.
long long ReadStarFilesSequentially(const std::string& root) {
  std::vector<unsigned char> block(65536 * kZoneRecordSize);
  long long total = 0;
  for (int zone = kFirstZone; zone <= kLastZone; zone += kZoneStep) {
    ReadOnlyFile file;
    if (!file.Open(ZoneFilePath(root, zone, ".cat"))) {
      std::fprintf(stderr, "cannot open zone %d: %s\n", zone, file.error().c_str());
      std::exit(1);
    }
    for (std::uint64_t offset = 0;;) {
      const std::int64_t got = file.ReadAt(offset, block.data(), block.size());
      if (got <= 0) break;
      // Touch the bytes as the search does, so both sides pay for the same memory traffic.
      unsigned sum = 0;
      for (std::int64_t i = 0; i < got; i += 64) sum += block[i];
      total += got + (sum == 0xFFFFFFFF);
      offset += static_cast<std::uint64_t>(got);
    }
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = bench::CatalogFolder(argc, argv);
  const QueryWindow wholeSky{0, 24, -90, 90, 25, -2};

  ReadStarFilesSequentially(root);  // into the page cache
  double bestRead = 1e9, bestSearch = 1e9;
  long long bytes = 0;
  std::size_t listed = 0;
  long long peakPerRun = 0;
  for (int run = 0; run < 3; ++run) {
    double t = bench::Seconds();
    bytes = ReadStarFilesSequentially(root);
    bestRead = std::min(bestRead, bench::Seconds() - t);

    const long long before = bench::StatusBytes("VmRSS");
    RowStore rows;
    RowStoreSink sink(rows);
    t = bench::Seconds();
    const SearchOutcome outcome = ReadCatalog(wholeSky, root, sink);
    bestSearch = std::min(bestSearch, bench::Seconds() - t);
    if (!outcome.ok()) {
      std::fprintf(stderr, "search failed: %s\n", outcome.message.c_str());
      return 1;
    }
    listed = rows.size();
    peakPerRun = std::max(peakPerRun, bench::StatusBytes("VmRSS") - before);
  }
  const double records = static_cast<double>(bytes) / kZoneRecordSize;
  std::printf("whole-sky search: %zu rows listed of %.0f records\n", listed, records);
  std::printf("  search            %.3f s  (%.1f million records/s)\n", bestSearch,
              records / bestSearch / 1e6);
  std::printf("  sequential read   %.3f s  (%.1f MB/s)\n", bestRead, bytes / bestRead / 1e6);
  std::printf("  ratio             %.2f x the sequential read (goal: at most 2)\n",
              bestSearch / bestRead);
  std::printf("  memory            %.2f bytes per listed row (goal: at most 13)\n",
              static_cast<double>(peakPerRun) / static_cast<double>(listed));
  return 0;
}

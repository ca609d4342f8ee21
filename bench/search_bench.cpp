// The whole-sky search over a full-size sample catalogue, against reading the same star files
// straight through with one `cat`, in the same run and with the files in the page cache; a box
// of 1 h by 7.5 deg against the whole sky; and zarnak-query's whole-sky rows to /dev/null.
//
//   search_bench [CATALOG_DIR [--a2 [--drop-rows]]]
//
// bench/run-search writes the catalogue first and runs this on every core and on one (under
// taskset -c 0). --a2 is for the A2.0-sized sample: it leaves out zarnak-query (whose 29 GB of
// rows take long to format). --drop-rows gives each zone's rows back once they are counted, for
// a machine where the 6.3 GB of a whole-sky list do not fit beside the 6.3 GB of star files in
// the page cache.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_support.h"
#include "catalog/read_only_file.h"
#include "catalog/row_store.h"
#include "catalog/search.h"
#include "system/usable_cores.h"

using namespace zarnak;

namespace {

std::string StarFiles(const std::string& root) {
  std::string files;
  for (int zone = kFirstZone; zone <= kLastZone; zone += kZoneStep)
    files += " '" + ZoneFilePath(root, zone, ".cat") + "'";
  return files;
}

// Seconds that a shell command takes; the run stops when it fails.
double TimeCommand(const std::string& command) {
  const double t = bench::Seconds();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return bench::Seconds() - t;
}

struct Search {
  double seconds;
  std::size_t rows;
  long long residentGrowth;
};

Search Run(const QueryWindow& query, const std::string& root, bool keepRows) {
  const long long before = bench::StatusBytes("VmRSS");
  RowStore rows;
  std::size_t count = 0;
  // Kept, or counted and given back zone by zone.
  const ZoneRows deliver = keepRows ? AppendingTo(rows) : [&count](RowStore&& zoneRows) {
    count += zoneRows.size();
    RowStore dropped = std::move(zoneRows);
  };
  const double t = bench::Seconds();
  const SearchOutcome outcome = ReadCatalog(query, root, deliver);
  const double seconds = bench::Seconds() - t;
  if (!outcome.ok()) {
    std::fprintf(stderr, "search failed: %s\n", outcome.message.c_str());
    std::exit(1);
  }
  return {seconds, keepRows ? rows.size() : count, bench::StatusBytes("VmRSS") - before};
}

std::uint64_t StarBytes(const std::string& root) {
  std::uint64_t total = 0;
  for (int zone = kFirstZone; zone <= kLastZone; zone += kZoneStep) {
    ReadOnlyFile file;
    if (file.Open(ZoneFilePath(root, zone, ".cat"))) total += file.Size();
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = bench::CatalogFolder(argc, argv);
  const bool a2 = argc > 2 && std::string(argv[2]) == "--a2";
  const bool dropRows = argc > 3 && std::string(argv[3]) == "--drop-rows";
  const bool commandLine = !a2;
  const QueryWindow wholeSky{0, 24, -90, 90, 25, -2};
  const QueryWindow box{12, 13, 0, 7.4999, 25, -2};  // one zone, 1 h of it
  const std::string cat = "cat" + StarFiles(root) + " > /dev/null";
  const std::string query = std::string(ZARNAK_QUERY_PROGRAM) + " --catalog '" + root +
                            "' --ra1 0 --ra2 24 --dec1 -90 --dec2 90 > /dev/null 2>&1";

  TimeCommand(cat);  // into the page cache
  double bestCat = 1e9, bestSearch = 1e9, bestBox = 1e9, bestQuery = 1e9;
  std::size_t listed = 0, boxRows = 0;
  long long growth = 0;
  for (int run = 0; run < 3; ++run) {
    bestCat = std::min(bestCat, TimeCommand(cat));
    const Search whole = Run(wholeSky, root, !dropRows);
    bestSearch = std::min(bestSearch, whole.seconds);
    listed = whole.rows;
    growth = std::max(growth, whole.residentGrowth);
    for (int i = 0; i < 5; ++i) {
      const Search part = Run(box, root, !dropRows);
      bestBox = std::min(bestBox, part.seconds);
      boxRows = part.rows;
    }
    if (commandLine) bestQuery = std::min(bestQuery, TimeCommand(query));
  }
  const double records = static_cast<double>(StarBytes(root)) / kZoneRecordSize;
  std::printf("%s: %.0f records, %u usable cores\n", root.c_str(), records, UsableCores());
  std::printf("whole-sky search: %zu rows listed\n", listed);
  std::printf("  search            %.3f s  (%.1f million records/s)\n", bestSearch,
              records / bestSearch / 1e6);
  std::printf("  cat of the files  %.3f s  (%.1f MB/s)\n", bestCat,
              records * kZoneRecordSize / bestCat / 1e6);
  std::printf("  ratio             %.2f x the cat (goal: at most 1.0 on 8 or more cores)\n",
              bestSearch / bestCat);
  if (dropRows)
    std::printf("  (each zone's rows given back once counted)\n");
  else
    std::printf("  memory            %.2f bytes per listed row (goal: at most 12.1)\n",
                static_cast<double>(growth) / static_cast<double>(listed));
  std::printf("box of 1 h x 7.5 deg (12 h to 13 h, 0 to +7.5 deg): %zu rows\n", boxRows);
  std::printf(
      "  search            %.4f s, the whole sky %.0f times as long (goal on A2.0: at least 100)\n",
      bestBox, bestSearch / bestBox);
  if (commandLine) {
    std::printf("zarnak-query, whole-sky rows to /dev/null\n");
    std::printf("  run               %.3f s, %.2f x the cat (goal: at most 4)\n", bestQuery,
                bestQuery / bestCat);
  }
  return 0;
}

// Finding the places (zone and record number) of the stars the window sends to SAMP clients,
// from the full-size sample catalogue: 100 000 rows listed one after another (a box near 0 h),
// and 100 000 rows picked evenly from a list of a few million over several zones; each cold
// (the first time) and warm; then the whole table written with the ids and without them.
//
//   sent_places_bench [CATALOG_DIR]    (bench/make-full-catalog writes the catalogue)
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/sent_table.h"
#include "bench/bench_support.h"
#include "catalog/search.h"

using namespace zarnak;

namespace {

// The rows of `query`, with the search the window would remember for them.
ListedSearches Search(const QueryWindow& query, const std::string& root, RowStore& rows) {
  const SearchOutcome outcome = ReadCatalog(query, root, AppendingTo(rows));
  if (!outcome.ok()) std::printf("search failed: %s\n", outcome.message.c_str());
  return {ListedSearch{0, root, {}}};
}

// `count` rows spread evenly over the list (all of them when it is shorter).
SentRows Spread(std::size_t listed, std::size_t count) {
  std::vector<RowRange> ranges;
  if (listed <= count) return SentRows({{0, static_cast<int>(listed) - 1}});
  for (std::size_t i = 0; i < count; ++i) {
    const int row = static_cast<int>(i * listed / count);
    ranges.push_back({row, row});
  }
  return SentRows(std::move(ranges));
}

void Place(const char* what, const RowStore& rows, const SentRows& sent,
           const ListedSearches& searches) {
  for (const char* run : {"first", "warm"}) {
    std::size_t placed = 0;
    const double start = bench::Seconds();
    const bool ok = PlaceSentRows(rows, sent, searches, [&](const ListedStar&) {
      ++placed;
      return true;
    });
    const double seconds = bench::Seconds() - start;
    std::printf("%-44s %-5s %8zu rows placed%s in %7.3f s (%.2f us a row)\n", what, run, placed,
                ok ? "" : " (NOT ALL)", seconds, seconds * 1e6 / static_cast<double>(sent.size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = bench::CatalogFolder(argc, argv);
  constexpr std::size_t kSent = 100'000;

  RowStore box;
  const ListedSearches boxSearch = Search({0, 1.2, 0, 7.4, 25, -2}, root, box);
  std::printf("box 0 h to 1.2 h, 0 to +7.4 deg: %zu rows listed\n", box.size());
  const SentRows sent({{0, static_cast<int>(std::min(box.size(), kSent)) - 1}});
  Place("100 000 rows one after another", box, sent, boxSearch);

  RowStore wide;
  const ListedSearches wideSearch = Search({0, 3, -30, 30, 25, -2}, root, wide);
  std::printf("box 0 h to 3 h, -30 to +30 deg: %zu rows listed\n", wide.size());
  Place("100 000 rows picked evenly from the list", wide, Spread(wide.size(), kSent), wideSearch);

  // Every row of the wide box placed, against the places the command line's search gives.
  std::vector<ListedStar> expected;
  ReadCatalogStars({0, 3, -30, 30, 25, -2}, root, [&](std::vector<ListedStar>& stars) {
    expected.insert(expected.end(), stars.begin(), stars.end());
  });
  std::size_t same = 0, at = 0;
  const double start = bench::Seconds();
  PlaceSentRows(wide, SentRows({{0, static_cast<int>(wide.size()) - 1}}), wideSearch,
                [&](const ListedStar& star) {
                  const ListedStar& e = expected[at++];
                  same += e.zone == star.zone && e.number == star.number;
                  return at < expected.size();
                });
  std::printf(
      "every row of the wide box: %zu of %zu placed as the command line's search does, "
      "in %.3f s\n",
      same, expected.size(), bench::Seconds() - start);

  // The table as the window writes it, with the ids and (a list of no search) without.
  const std::string path = "/tmp/zarnak-sent-places-bench.xml";
  for (const bool placed : {true, false}) {
    const double start = bench::Seconds();
    const WriteOutcome outcome =
        WriteSentTable(path, box, sent, placed ? boxSearch : ListedSearches{});
    std::printf("the table of %lld rows written %-12s in %7.3f s%s\n",
                static_cast<long long>(sent.size()), placed ? "with ids" : "without ids",
                bench::Seconds() - start, outcome.status == WriteStatus::Written ? "" : " FAILED");
  }
  std::remove(path.c_str());
  return 0;
}

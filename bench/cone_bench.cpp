// Cone searches over the full-size sample catalogue, with the files in the page cache:
//   - a 10' cone at random places (seconds each, and how many times faster than a whole-sky
//     scan of the same catalogue);
//   - 100 000 random targets with a 1' radius in one pass, against one whole-sky scan and
//     against the same 100 000 cones searched one by one.
//
//   cone_bench [CATALOG_DIR] [TARGETS]     (bench/make-full-catalog writes the catalogue first)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "catalog/cone_search.h"
#include "catalog/row_store.h"
#include "catalog/search.h"

using namespace zarnak;

namespace {

// Random centres spread evenly over the sphere.
std::vector<SkyCone> RandomCones(std::size_t count, double radiusArcmin, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> ra(0, 24), sinDec(-1, 1);
  std::vector<SkyCone> cones;
  cones.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    cones.push_back(
        {ra(random), std::asin(sinDec(random)) * 180 / 3.141592653589793, radiusArcmin});
  return cones;
}

void Check(const SearchOutcome& outcome) {
  if (outcome.ok()) return;
  std::fprintf(stderr, "search failed: %s\n", outcome.message.c_str());
  std::exit(1);
}

// The best of three whole-sky scans (the window's search into its row store).
double WholeSkySeconds(const std::string& root, std::size_t& stars) {
  const QueryWindow wholeSky{0, 24, -90, 90, 99.9, -2};
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    RowStore rows;
    const double t = bench::Seconds();
    Check(ReadCatalog(wholeSky, root, AppendingTo(rows)));
    best = std::min(best, bench::Seconds() - t);
    stars = rows.size();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = bench::CatalogFolder(argc, argv);
  const std::size_t targets = argc > 2 ? std::stoul(argv[2]) : 100'000;
  const QueryWindow band{0, 0, 0, 0, 99.9, -2};

  std::size_t all = 0;
  WholeSkySeconds(root, all);  // into the page cache
  const double wholeSky = WholeSkySeconds(root, all);
  std::printf("whole-sky scan: %.3f s, %zu stars\n", wholeSky, all);

  // A 10' cone, at 1000 random places.
  const std::vector<SkyCone> small = RandomCones(1000, 10, 1);
  std::size_t found = 0;
  ScanCounts counts;
  double t = bench::Seconds();
  for (const SkyCone& cone : small) {
    std::vector<ListedStar> stars;
    Check(SearchCones({cone}, band, root, stars, &counts));
    found += stars.size();
  }
  const double perCone = (bench::Seconds() - t) / small.size();
  std::printf(
      "10' cone: %.6f s each (mean of %zu, %.1f stars, %.0f records read each); "
      "%.0f times faster than the whole-sky scan (goal: 1000)\n",
      perCone, small.size(), double(found) / small.size(),
      double(counts.recordsRead) / small.size(), wholeSky / perCone);

  // Many targets with a 1' radius: one pass, then one cone each.
  const std::vector<SkyCone> many = RandomCones(targets, 1, 2);
  double bestPass = 1e9;
  std::size_t passFound = 0;
  for (int run = 0; run < 3; ++run) {
    std::vector<ListedStar> stars;
    t = bench::Seconds();
    Check(SearchCones(many, band, root, stars));
    bestPass = std::min(bestPass, bench::Seconds() - t);
    passFound = stars.size();
  }
  std::printf(
      "%zu targets of 1' in one pass: %.3f s, %zu stars; %.2f times a whole-sky scan "
      "(goal: at most 1.5)\n",
      targets, bestPass, passFound, bestPass / wholeSky);
  std::size_t separateFound = 0;
  t = bench::Seconds();
  for (const SkyCone& cone : many) {
    std::vector<ListedStar> stars;
    Check(SearchCones({cone}, band, root, stars));
    separateFound += stars.size();
  }
  const double separate = bench::Seconds() - t;
  std::printf("%zu separate cones of 1': %.3f s, %zu stars; the one pass is %.1f times faster\n",
              targets, separate, separateFound, separate / bestPass);
  return separateFound == passFound ? 0 : 1;
}

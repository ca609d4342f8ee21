// A finder chart of a 10' cone on the full-size sample catalogue: the cone search, the
// layout, and the drawing into PNG, SVG and PDF files, each the best of several runs, for an
// ordinary field, one across 0 h and one around the south pole. Then charts of many stars:
// zarnak-query's whole run for cones of 20 and 80 degrees (22.6 million stars) with the listing
// to /dev/null, its time and its resident peak.
//
//   chart_bench [CATALOG_DIR]      (bench/make-full-catalog writes the catalogue first)
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "chart/finder_chart.h"
#include "tools/query_chart.h"
#include "tools/star_listing.h"

using namespace zarnak;

namespace {

// The best of `runs` timings of `work`, in seconds.
double Best(int runs, const std::function<void()>& work) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const double start = bench::Seconds();
    work();
    best = std::min(best, bench::Seconds() - start);
  }
  return best;
}

// The stars of a listing, gathered, and how its search went.
struct Listing {
  std::vector<ListedStar> stars;
  SearchOutcome outcome;
};

Listing ListStars(const ListRequest& request, const std::string& catalogRoot) {
  Listing listing;
  std::size_t matched = 0, written = 0;
  listing.outcome = StreamStars(
      request, catalogRoot,
      [&](std::vector<ListedStar>& stars) {
        listing.stars.insert(listing.stars.end(), stars.begin(), stars.end());
      },
      matched, written);
  return listing;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = bench::CatalogFolder(argc, argv);
  const double startGui = bench::Seconds();
  const ChartGui gui;
  std::printf("Qt start (the application drawing needs): %.3f s\n", bench::Seconds() - startGui);
  const std::filesystem::path folder = std::filesystem::temp_directory_path();

  const struct {
    const char* name;
    double raHours, decDegrees;
  } fields[] = {{"ordinary, 5h35m -5d23'", 5.588, -5.391},
                {"across 0 h, 0h00m10s +1d", 10.0 / 3600, 1},
                {"south pole, 3h -89d55'", 3, -89.9167}};
  std::printf("%-28s %6s %8s %8s %8s %8s %8s\n", "10' cone", "stars", "search", "layout", "png",
              "svg", "pdf");
  for (const auto& f : fields) {
    ListRequest request;
    request.kind = ListRequest::Kind::Cone;
    request.cone = {f.raHours, f.decDegrees, 10};
    request.window.faintLimit = 25;
    request.window.brightLimit = -2;
    Listing listing;
    const double search = Best(5, [&] { listing = ListStars(request, root); });
    if (!listing.outcome.ok()) {
      std::fprintf(stderr, "%s\n", listing.outcome.message.c_str());
      return 1;
    }
    ChartOptions options;
    options.labels = 10;
    ChartedStars stars(options.band);
    stars.Add(listing.stars);
    const ChartRequest chart = ChartOfListing(options, request, stars);
    const double layout = Best(5, [&] { LayOutChart(chart); });
    double seconds[3];
    const char* extensions[] = {".png", ".svg", ".pdf"};
    for (int i = 0; i < 3; ++i) {
      const std::string file =
          (folder / (std::string("zarnak-chart-bench") + extensions[i])).string();
      seconds[i] = Best(5, [&] {
        if (WriteChartFile(file, chart).status != ChartStatus::Written)
          std::fprintf(stderr, "cannot write %s\n", file.c_str());
      });
      std::filesystem::remove(file);
    }
    std::printf("%-28s %6zu %7.4fs %7.4fs %7.4fs %7.4fs %7.4fs\n", f.name, listing.stars.size(),
                search, layout, seconds[0], seconds[1], seconds[2]);
  }

  std::printf("\n%-28s %8s %10s\n", "zarnak-query --chart .png", "time", "peak RSS");
  const std::string png = (folder / "zarnak-chart-bench-wide.png").string();
  for (const char* radius : {"1200", "4800"}) {
    const bench::Figures run = bench::RunProgram(
        ZARNAK_QUERY_PROGRAM, {"--catalog", root, "--ra", "12", "--dec", "30", "--radius", radius,
                               "--chart-labels", "10", "--chart", png, "--output", "/dev/null"});
    std::filesystem::remove(png);
    if (!run.ok) {
      std::fprintf(stderr, "zarnak-query failed on the cone of %s'\n", radius);
      return 1;
    }
    std::printf("cone of %-5s' at 12h +30d    %7.2fs %7ld MB\n", radius, run.seconds,
                run.peakKb >> 10);
  }
  return 0;
}

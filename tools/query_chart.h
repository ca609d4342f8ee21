// The finder chart of zarnak-query: --chart FILE draws the stars of the listing, as written
// (after --sort and --limit), into a PNG, SVG or PDF picture beside the listing.
#pragma once

#include <optional>
#include <string>

#include "chart/chart_layout.h"
#include "chart/finder_chart.h"
#include "tools/star_listing.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace zarnak {

struct ChartOptions {
  std::string file;  // empty: no chart
  ChartBand band = ChartBand::Red;
  int labels = 0;
  int size = 1000;
};

// The texts of the chart options as given, and the options themselves, to tell which were.
struct RawChartOptions {
  std::string file, band = "r", labels = "0", size = "1000";
  CLI::Option *fileOption = nullptr, *bandOption = nullptr, *labelsOption = nullptr,
              *sizeOption = nullptr;
};

void AddChartOptions(CLI::App& app, RawChartOptions& raw);

// Reads and checks the chart options for the search `request` (its field must make one
// chart). Returns a message naming the option at fault, or nothing.
std::optional<std::string> ResolveChartOptions(const RawChartOptions& raw,
                                               const ListRequest& request, ChartOptions& options);

// What the chart of `listing` shows: the field of `request`, each listed star once, the
// targets of a target list.
ChartRequest ChartOfListing(const ChartOptions& options, const ListRequest& request,
                            const Listing& listing);

// Draws the chart of `request` into `file` (a UTF-8 name) in the format of its extension,
// through the list writer (export/list_writer.h): the file is treated with the same care as
// --output's, and a failure has the system's reason. Needs a QGuiApplication (ChartGui).
ChartOutcome WriteChartFile(const std::string& file, const ChartRequest& request);

// Draws the chart into options.file. False, with a message on standard error, when it cannot
// be written.
bool WriteListingChart(const ChartOptions& options, const ListRequest& request,
                       const Listing& listing);

}  // namespace zarnak

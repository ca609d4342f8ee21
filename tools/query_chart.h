// The finder chart of zarnak-query: --chart FILE draws the stars of the listing, as written
// (after --sort and --limit), into a PNG, SVG or PDF picture beside the listing.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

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

// The listed stars as the chart draws them, gathered as the listing is written: 16 bytes a
// star, its place and where it is in the catalogue, kept by its charted magnitude in tenths and
// each magnitude's in listed order, so that they come out as the chart draws them, brightest
// first. The identifier is made only for a star that is labelled.
class ChartedStars : public ChartStarSource {
 public:
  explicit ChartedStars(ChartBand band) : band_(band) {}
  ChartedStars(const ChartedStars&) = delete;
  ChartedStars& operator=(const ChartedStars&) = delete;

  // Takes the stars of a batch of the listing, in the order written; empty rows are not stars.
  void Add(const std::vector<ListedStar>& stars);
  // Keeps each star once, where it was first listed: a star near several targets is listed
  // once for each. Call it once all are added, and before the chart is drawn.
  void DropRepeats();

  std::size_t size() const override { return size_; }
  SkyPoint Position(std::size_t i) const override;
  double Magnitude(std::size_t i) const override;
  std::string Id(std::size_t i) const override;

 public:
  // The record's right ascension and south polar distance (0.01 arcsec), its number and zone.
  struct Star {
    std::uint32_t ra;
    std::uint32_t spd;
    std::uint32_t number;
    std::uint16_t zone;
  };

 private:
  static constexpr std::size_t kMagnitudes = 1000;  // tenths 0 to 999

  // The magnitude and place of star `i`; the last magnitude asked after is remembered, since
  // the chart asks of the stars in order (a ChartedStars is read from one thread).
  std::size_t MagnitudeOf(std::size_t i) const;
  const Star& At(std::size_t i) const;
  // The stars before each magnitude's, counted again after a change.
  void Count();

  ChartBand band_;
  std::array<std::deque<Star>, kMagnitudes> byTenths_;
  std::array<std::size_t, kMagnitudes + 1> before_{};
  std::size_t size_ = 0;
  bool counted_ = true;
  mutable std::size_t lastTenths_ = 0;
};

// What the chart of the listing of `request` shows: the field of `request` and the targets of
// a target list, and the listed stars in `stars`, which must outlive the drawing.
ChartRequest ChartOfListing(const ChartOptions& options, const ListRequest& request,
                            const ChartedStars& stars);

// Draws the chart of `request` into `file` (a UTF-8 name) in the format of its extension,
// through the list writer (export/list_writer.h): the file is treated with the same care as
// --output's, and a failure has the system's reason. Needs a QGuiApplication (ChartGui).
ChartOutcome WriteChartFile(const std::string& file, const ChartRequest& request);

// Draws the chart into options.file. False, with a message on standard error, when it cannot
// be written.
bool WriteListingChart(const ChartOptions& options, const ListRequest& request,
                       const ChartedStars& stars);

}  // namespace zarnak

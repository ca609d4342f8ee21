/*
 * Gathers the stars of a listing as it is written and draws them as a finder chart afterwards.
 * ResolveChartOptions checks the texts that AddChartOptions bound; ChartedStars takes the batches
 * and files each star under its magnitude in tenths; WriteListingChart joins field, options and
 * stars into one request and writes the picture. The request only points at the stars, which are
 * numbered through running totals over the magnitudes, so adding and dropping repeats must be over
 * before the drawing starts.
 */
#include "tools/query_chart.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <numeric>

#include "catalog/zone_files.h"
#include "export/list_writer.h"
#include "formats/star_values.h"

namespace zarnak {

namespace {

// A whole number within [low, high] filling the whole text.
std::optional<int> WholeNumber(const std::string& text, int low, int high) {
  // At most nine digits keep the value within a 32-bit int, so stoi cannot throw: 999999999 fits,
  // and a tenth character is refused even if it is a leading zero. Signs and blanks fail as
  // non-digits.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int value = std::stoi(text);
  if (value < low || value > high) return std::nullopt;
  return value;
}

// The field of the search, in degrees.
ChartRequest FieldOf(const ListRequest& request) {
  ChartRequest chart;
  // Arcminutes to degrees: a radius of 30 becomes 0.5. A rectangle makes no use of it.
  const double radius = request.cone.radiusArcmin / 60;
  switch (request.kind) {
    case ListRequest::Kind::Rectangle:
      chart.rectangle = ChartRectangle{request.window.raLower * 15, request.window.raUpper * 15,
                                       request.window.decLower, request.window.decUpper};
      break;
    case ListRequest::Kind::Cone:
      chart.cones.push_back({{request.cone.raHours * 15, request.cone.decDegrees}, radius});
      break;
    case ListRequest::Kind::Targets:
      // Each target gives a cone and a named mark at the same centre. This needs the whole list in
      // request.targets, which is why OpenTargetList reads it all when a chart is asked for.
      for (const Target& t : request.targets) {
        const SkyPoint centre{t.raHours * 15, t.decDegrees};
        chart.cones.push_back({centre, radius});
        chart.targets.push_back({t.name, centre});
      }
      break;
  }
  return chart;
}

}  // namespace

// The parser writes into raw, which must therefore stay in place until parsing is over; the option
// pointers belong to app and are good only while it lives.
void AddChartOptions(CLI::App& app, RawChartOptions& raw) {
  raw.fileOption =
      app.add_option("--chart", raw.file,
                     "also draw a finder chart of the listed stars (after --sort and --limit) into "
                     "this file, PNG, SVG or PDF by its extension, e.g. --chart m42.png");
  raw.bandOption = app.add_option("--chart-mag", raw.band,
                                  "the magnitudes that size the chart's discs: b (blue) or r "
                                  "(red, the default), e.g. --chart-mag b");
  raw.labelsOption = app.add_option("--chart-labels", raw.labels,
                                    "write the identifiers of the N brightest stars on the chart "
                                    "(default 0), e.g. --chart-labels 10");
  raw.sizeOption =
      app.add_option("--chart-size", raw.size,
                     "the chart's width and height in pixels (points in a PDF), " +
                         std::to_string(kSmallestChart) + " to " + std::to_string(kLargestChart) +
                         ", default 1000, e.g. --chart-size 1500");
}

std::optional<std::string> ResolveChartOptions(const RawChartOptions& raw,
                                               const ListRequest& request, ChartOptions& options) {
  // An empty name that was given must be told from no --chart at all, as both leave raw.file
  // empty.
  if (raw.fileOption != nullptr && raw.fileOption->count() > 0 && raw.file.empty())
    return "--chart: the file name is empty";
  if (raw.file.empty()) {
    for (const CLI::Option* option : {raw.bandOption, raw.labelsOption, raw.sizeOption})
      if (option != nullptr && option->count() > 0) return option->get_name() + " needs --chart";
    return std::nullopt;
  }
  if (!ChartFormatOf(raw.file))
    return "--chart: \"" + raw.file + "\": the name must end in .png, .svg or .pdf";
  options.file = raw.file;
  // The defaults of RawChartOptions pass through the same checks as texts that were given.
  if (raw.band == "b" || raw.band == "r") {
    options.band = raw.band == "b" ? ChartBand::Blue : ChartBand::Red;
  } else {
    return "--chart-mag: \"" + raw.band + "\" is not b or r";
  }
  const std::optional<int> labels = WholeNumber(raw.labels, 0, 1'000'000'000);
  if (!labels) return "--chart-labels: \"" + raw.labels + "\" is not a whole number of 0 or more";
  options.labels = *labels;
  const std::optional<int> size = WholeNumber(raw.size, kSmallestChart, kLargestChart);
  if (!size)
    return "--chart-size: \"" + raw.size + "\" is not a whole number of pixels from " +
           std::to_string(kSmallestChart) + " to " + std::to_string(kLargestChart);
  options.size = *size;
  // The field is tried here, before any star is read, so a search that cannot make one chart is
  // refused early. For a target list the targets must already be in the request.
  if (const auto problem = ChartFieldProblem(FieldOf(request))) return "--chart: " + *problem;
  return std::nullopt;
}

// Three 32-bit fields and the 16-bit zone make 14 bytes, padded to 16; a further field of more
// than two bytes would break this.
static_assert(sizeof(ChartedStars::Star) == 16, "a charted star is kept in 16 bytes");

void ChartedStars::Add(const std::vector<ListedStar>& stars) {
  for (const ListedStar& listed : stars) {
    if (IsEmptyRow(listed)) continue;
    // The tenths are the index into byTenths_: a star of magnitude 12.3 in the charted colour goes
    // to slot 123.
    const std::uint32_t tenths =
        band_ == ChartBand::Blue ? BlueTenths(listed.record.mag) : RedTenths(listed.record.mag);
    byTenths_[tenths].push_back({listed.record.ra, listed.record.spd, listed.number, listed.zone});
    ++size_;
  }
  counted_ = false;
}

void ChartedStars::DropRepeats() {
  const auto key = [](const Star& s) { return std::pair{s.zone, s.number}; };
  // A star's repeats have its magnitude: each magnitude's stars sorted by (zone, number), the
  // first listed of each kept.
  std::vector<std::uint32_t> order;
  std::vector<bool> repeat;
  for (std::deque<Star>& stars : byTenths_) {
    order.resize(stars.size());
    std::iota(order.begin(), order.end(), 0u);
    // Indices are sorted, not stars, so the listed order survives. The index breaks ties: for
    // stars A, B, A the order is 0, 2, 1, and the later A, at 2, is the one marked.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return std::pair{key(stars[a]), a} < std::pair{key(stars[b]), b};
    });
    repeat.assign(stars.size(), false);
    bool any = false;
    for (std::size_t k = 1; k < order.size(); ++k)
      if (key(stars[order[k]]) == key(stars[order[k - 1]])) any = repeat[order[k]] = true;
    if (!any) continue;
    std::deque<Star> kept;
    for (std::size_t i = 0; i < stars.size(); ++i)
      if (!repeat[i]) kept.push_back(stars[i]);
    // The old size is still needed here, so the count is corrected before the kept stars replace
    // the deque.
    size_ -= stars.size() - kept.size();
    stars = std::move(kept);
  }
  counted_ = false;
  Count();
}

// Makes before_[t] the number of stars brighter than slot t, and the extra last entry the total.
// With 2 stars in slot 80 and 3 in slot 95, before_[81] to before_[95] are 2 and all after them 5.
void ChartedStars::Count() {
  std::size_t before = 0;
  for (std::size_t t = 0; t < kMagnitudes; ++t) {
    before_[t] = before;
    before += byTenths_[t].size();
  }
  before_[kMagnitudes] = before;
  counted_ = true;
  lastTenths_ = 0;
}

std::size_t ChartedStars::MagnitudeOf(std::size_t i) const {
  if (!counted_) const_cast<ChartedStars*>(this)->Count();
  if (i >= before_[lastTenths_] && i < before_[lastTenths_ + 1]) return lastTenths_;
  // The first total above i lies just past the star's slot, even where empty slots repeat a total:
  // in the case of 2 stars in slot 80 and 3 in slot 95, i = 2 finds before_[96] and gives 95. An i
  // of size() or more has no slot.
  const auto after = std::upper_bound(before_.begin(), before_.end(), i);
  lastTenths_ = static_cast<std::size_t>(after - before_.begin()) - 1;
  return lastTenths_;
}

const ChartedStars::Star& ChartedStars::At(std::size_t i) const {
  const std::size_t tenths = MagnitudeOf(i);
  return byTenths_[tenths][i - before_[tenths]];
}

// Polar distance counts up from the south pole, so taking off the equator's value leaves a signed
// declination: 360 000 units beyond the equator are +1 degree.
SkyPoint ChartedStars::Position(std::size_t i) const {
  const Star& star = At(i);
  // Exactly from the integer fields, as the data formats write them.
  return {star.ra / 360'000.0, (static_cast<double>(star.spd) - kSpdOfEquator) / 360'000.0};
}

double ChartedStars::Magnitude(std::size_t i) const {
  return static_cast<double>(MagnitudeOf(i)) / 10.0;
}

std::string ChartedStars::Id(std::size_t i) const {
  const Star& star = At(i);
  ListedStar listed;
  listed.zone = star.zone;
  listed.number = star.number;
  return StarId(listed);
}

ChartRequest ChartOfListing(const ChartOptions& options, const ListRequest& request,
                            const ChartedStars& stars) {
  ChartRequest chart = FieldOf(request);
  chart.band = options.band;
  chart.labels = options.labels;
  chart.size = options.size;
  chart.starSource = &stars;
  return chart;
}

ChartOutcome WriteChartFile(const std::string& file, const ChartRequest& request) {
  const std::optional<ChartFormat> format = ChartFormatOf(file);
  if (!format) return {ChartStatus::UnknownFormat, "the name must end in .png, .svg or .pdf"};
  ChartStatus drawn = ChartStatus::Written;
  const WriteOutcome written = WriteListFile(file, [&](ByteSink& out) {
    drawn = DrawChartBytes(*format, request, [&](const char* data, std::size_t size) {
      return out.Write(data, size);
    });
    return drawn == ChartStatus::Written;
  });
  if (written.status == WriteStatus::Written) return {};
  // The drawing's own failure is looked at first, because it also ends the writing without a file;
  // only otherwise is the reason the file's.
  if (drawn == ChartStatus::NotDrawn)
    return {ChartStatus::NotDrawn, "the chart could not be drawn"};
  return {ChartStatus::FileFailed,
          written.status == WriteStatus::InvalidName ? "not a valid file name" : written.reason};
}

bool WriteListingChart(const ChartOptions& options, const ListRequest& request,
                       const ChartedStars& stars) {
  // Held until the function returns, since the drawing needs the QGuiApplication to exist
  // throughout.
  const ChartGui gui;
  const ChartOutcome outcome =
      WriteChartFile(options.file, ChartOfListing(options, request, stars));
  if (outcome.status == ChartStatus::Written) return true;
  std::fprintf(stderr, "zarnak-query: cannot write the chart %s: %s\n", options.file.c_str(),
               outcome.message.c_str());
  return false;
}

}  // namespace zarnak

#include "tools/query_chart.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <set>
#include <utility>

#include "catalog/zone_files.h"
#include "export/list_writer.h"
#include "tools/star_formats.h"

namespace zarnak {

namespace {

// A whole number within [low, high] filling the whole text.
std::optional<int> WholeNumber(const std::string& text, int low, int high) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int value = std::stoi(text);
  if (value < low || value > high) return std::nullopt;
  return value;
}

// The field of the search, in degrees.
ChartRequest FieldOf(const ListRequest& request) {
  ChartRequest chart;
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
      for (const Target& t : request.targets) {
        const SkyPoint centre{t.raHours * 15, t.decDegrees};
        chart.cones.push_back({centre, radius});
        chart.targets.push_back({t.name, centre});
      }
      break;
  }
  return chart;
}

ChartStar ChartStarOf(const ListedStar& listed) {
  const StarEntry star = DecodeZoneRecord(listed.record);
  // Exactly from the integer fields, as the data formats write them.
  const SkyPoint position{listed.record.ra / 360'000.0,
                          (static_cast<double>(listed.record.spd) - kSpdOfEquator) / 360'000.0};
  return {position, star.blueMag, star.redMag, StarId(listed)};
}

}  // namespace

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
  if (const auto problem = ChartFieldProblem(FieldOf(request))) return "--chart: " + *problem;
  return std::nullopt;
}

ChartRequest ChartOfListing(const ChartOptions& options, const ListRequest& request,
                            const Listing& listing) {
  ChartRequest chart = FieldOf(request);
  chart.band = options.band;
  chart.labels = options.labels;
  chart.size = options.size;
  // A star near several targets is listed once for each; it is drawn once.
  std::set<std::pair<int, std::uint32_t>> drawn;
  for (const ListedStar& listed : listing.stars)
    if (!IsEmptyRow(listed) && drawn.insert({listed.zone, listed.number}).second)
      chart.stars.push_back(ChartStarOf(listed));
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
  if (drawn == ChartStatus::NotDrawn)
    return {ChartStatus::NotDrawn, "the chart could not be drawn"};
  return {ChartStatus::FileFailed,
          written.status == WriteStatus::InvalidName ? "not a valid file name" : written.reason};
}

bool WriteListingChart(const ChartOptions& options, const ListRequest& request,
                       const Listing& listing) {
  const ChartGui gui;
  const ChartOutcome outcome =
      WriteChartFile(options.file, ChartOfListing(options, request, listing));
  if (outcome.status == ChartStatus::Written) return true;
  std::fprintf(stderr, "zarnak-query: cannot write the chart %s: %s\n", options.file.c_str(),
               outcome.message.c_str());
  return false;
}

}  // namespace zarnak

// zarnak-query: the catalogue search from the command line, for scripts and batch work.
// It reads the same zone files as the window and prints the same rows, or named columns in CSV,
// TSV or VOTable; besides the window's rectangle it searches cones and whole target lists.
//
// The run has three steps: the options (query_options), the listing (star_listing: search,
// order, limit), and the output in its format (star_formats).
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalog/process_signals.h"
#include "catalog/row_store.h"
#include "catalog/search.h"
#include "catalog/star_row.h"
#include "export/list_writer.h"
#include "tools/query_chart.h"
#include "tools/query_options.h"
#include "tools/star_formats.h"
#include "tools/star_listing.h"

namespace {

using namespace zarnak;

constexpr int kSearchFailed = 1;

// Standard output as a byte sink.
class StandardOutput : public ByteSink {
 public:
  bool Write(const char* data, std::size_t size) override {
    return std::fwrite(data, 1, size, stdout) == size;
  }
};

// The decimal symbol of the user's regional settings, as the window takes it.
char RegionalDecimal() {
  std::setlocale(LC_ALL, "");
  const char* point = std::localeconv()->decimal_point;
  const char decimal = RowDecimalSymbol(point != nullptr ? point : "");
  std::setlocale(LC_NUMERIC, "C");  // the arguments and the data formats always use a point
  return decimal;
}

// Writes the listing where the options say; false with a message on stderr.
bool WriteOut(const QueryOptions& options, const Listing& listing, char decimal) {
  FormatOptions format;
  format.format = options.format;
  format.distance = options.request.kind != ListRequest::Kind::Rectangle;
  std::vector<std::string> names;
  if (options.request.kind == ListRequest::Kind::Targets) {
    for (const Target& t : options.request.targets) names.push_back(t.name);
    format.targetNames = &names;
  }
  format.decimal = decimal;

  if (options.output.empty()) {
    StandardOutput out;
    if (WriteListing(out, listing.stars, format) && std::fflush(stdout) == 0) return true;
    std::fprintf(stderr, "zarnak-query: cannot write the rows to standard output: %s\n",
                 std::strerror(errno));
    return false;
  }
  WriteOutcome written;
  if (options.format == ListFormat::Rows) {
    // The rows file is the window's export file, written by the same writer.
    RowStore rows;
    for (const ListedStar& s : listing.stars) rows.Append(s.record);
    written = WriteStarList(options.output, rows, {.decimal = decimal});
  } else {
    written = WriteListFile(
        options.output, [&](ByteSink& out) { return WriteListing(out, listing.stars, format); });
  }
  if (written.status == WriteStatus::Written) return true;
  std::fprintf(stderr, "zarnak-query: cannot write %s: %s\n", options.output.c_str(),
               written.status == WriteStatus::InvalidName ? "not a valid file name"
                                                          : written.reason.c_str());
  return false;
}

// "Matching entries: N", and how many of them were written when that is fewer or more.
std::string Counter(const Listing& listing) {
  std::string text = CounterCaption(listing.matched);
  if (listing.stars.size() != listing.matched)
    text += " (" + std::to_string(listing.stars.size()) + " rows written)";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  IgnoreFileSizeSignal();
  const char decimal = RegionalDecimal();
  QueryOptions options;
  if (const std::optional<int> exit = ParseQueryOptions(argc, argv, options)) return *exit;

  const Listing listing = ListStars(options.request, options.catalog);
  int status = listing.outcome.ok() ? 0 : kSearchFailed;
  if (!WriteOut(options, listing, decimal)) status = kSearchFailed;
  if (!options.chart.file.empty() && !WriteListingChart(options.chart, options.request, listing))
    status = kSearchFailed;
  if (!listing.outcome.ok())
    std::fprintf(stderr, "zarnak-query: %s\n", listing.outcome.message.c_str());
  std::fprintf(stderr, "%s\n", Counter(listing).c_str());
  return status;
}

// zarnak-query: the catalogue search from the command line, for scripts and batch work.
// It reads the same zone files as the window and prints the same rows, or named columns in CSV,
// TSV or VOTable; besides the window's rectangle it searches cones and whole target lists.
//
// The run has three steps: the options (query_options), the listing (star_listing: search,
// order, limit), and the output in its format (star_formats).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "system/process_signals.h"
#include "catalog/row_store.h"
#include "catalog/row_store_sink.h"
#include "catalog/row_text.h"
#include "catalog/search.h"
#include "catalog/star_row.h"
#include "export/list_writer.h"
#include "system/command_line.h"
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

// The message for a listing that could not be written to standard output.
bool StandardOutputFailed() {
  std::fprintf(stderr, "zarnak-query: cannot write the rows to standard output: %s\n",
               std::strerror(errno));
  return false;
}

// Whether the --output file was written; a message naming it when not.
bool FileWritten(const QueryOptions& options, const WriteOutcome& written) {
  if (written.status == WriteStatus::Written) return true;
  std::fprintf(stderr, "zarnak-query: cannot write %s: %s\n", options.output.c_str(),
               written.status == WriteStatus::InvalidName ? "not a valid file name"
                                                          : written.reason.c_str());
  return false;
}

// How the run went: the search's outcome and the rows it matched and wrote.
struct Run {
  SearchOutcome outcome;
  std::size_t matched = 0, written = 0;
};

// What takes the rows of a run; it only reads them, so a gathered listing is handed over as
// it stands (the chart draws it afterwards).
using ReadStars = std::function<void(const std::vector<ListedStar>& stars)>;

// The rows of the run, handed to `deliver` in the order they are written: as the search finds
// them, or from a listing gathered before.
void Produce(const QueryOptions& options, const Listing* gathered, Run& run,
             const ReadStars& deliver) {
  if (gathered == nullptr) {
    run.outcome =
        StreamStars(options.request, options.catalog, StarBatch(deliver), run.matched, run.written);
    return;
  }
  run = {gathered->outcome, gathered->matched, gathered->stars.size()};
  deliver(gathered->stars);
}

// Writes the rows as they come in `format` to `out`; false when a write failed.
bool SearchInto(ByteSink& out, const QueryOptions& options, const Listing* gathered,
                const FormatOptions& format, Run& run) {
  ListingWriter writer(out, format);
  bool ok = true;
  Produce(options, gathered, run,
          [&](const std::vector<ListedStar>& stars) { ok = ok && writer.Add(stars); });
  return ok && writer.Finish();
}

// Runs the search and writes the listing where the options say; false with a message on
// stderr when it could not be written.
bool SearchAndWrite(const QueryOptions& options, char decimal, Run& run, const Listing* gathered) {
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
    if (SearchInto(out, options, gathered, format, run) && std::fflush(stdout) == 0) return true;
    return StandardOutputFailed();
  }
  WriteOutcome written;
  if (options.format == ListFormat::Rows) {
    // The rows file is the window's export file, written by the same writer from the same
    // compact rows.
    RowStore rows;
    Produce(options, gathered, run, [&](const std::vector<ListedStar>& stars) {
      for (const ListedStar& s : stars) rows.Append(s.record);
    });
    written = WriteStarList(options.output, rows, {.decimal = decimal});
  } else {
    written = WriteListFile(options.output, [&](ByteSink& out) {
      return SearchInto(out, options, gathered, format, run);
    });
  }
  return FileWritten(options, written);
}

// "Matching entries: N", and how many rows were written when that is another number.
std::string Counter(const Run& run) {
  std::string text = CounterCaption(run.matched);
  if (run.written != run.matched) text += " (" + std::to_string(run.written) + " rows written)";
  return text;
}

// The window's listing: the rows of a rectangle in catalogue order, neither sorted, limited nor
// charted. It takes the window's search (all cores, 12 bytes a row) and its row store, and
// its rows are formatted on every core; what it writes is what the general listing writes.
bool IsWindowListing(const QueryOptions& options) {
  const ListRequest& r = options.request;
  return r.kind == ListRequest::Kind::Rectangle && options.format == ListFormat::Rows &&
         r.sort == SortKey::Catalog && !r.limit && !r.nearest && options.chart.file.empty();
}

int ListAsTheWindow(const QueryOptions& options, char decimal) {
  RowStore rows;
  RowStoreSink sink(rows);
  const SearchOutcome outcome = ReadCatalog(options.request.window, options.catalog, sink);
  int status = outcome.ok() ? 0 : kSearchFailed;
  if (options.output.empty()) {
    const auto out = [](const char* data, std::size_t size) {
      return std::fwrite(data, 1, size, stdout) == size;
    };
    const std::string header = std::string(kExportHeader) + "\n";
    if (!out(header.data(), header.size()) || !WriteRowText(rows, {.decimal = decimal}, out) ||
        std::fflush(stdout) != 0) {
      StandardOutputFailed();
      status = kSearchFailed;
    }
  } else if (!FileWritten(options, WriteStarList(options.output, rows, {.decimal = decimal}))) {
    status = kSearchFailed;
  }
  if (!outcome.ok()) std::fprintf(stderr, "zarnak-query: %s\n", outcome.message.c_str());
  std::fprintf(stderr, "%s\n", sink.caption().c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  IgnoreFileSizeSignal();
  const CommandLine line(argc, argv);
  // The decimal symbol of the user's regional settings, as the window takes it.
  const char decimal = RowDecimalSymbol(RegionalDecimalSymbol());
  QueryOptions options;
  if (const std::optional<int> exit = ParseQueryOptions(line.argc(), line.argv(), options))
    return *exit;
  if (IsWindowListing(options)) return ListAsTheWindow(options, decimal);

  Run run;
  int status = 0;
  if (options.chart.file.empty()) {
    if (!SearchAndWrite(options, decimal, run, nullptr)) status = kSearchFailed;
  } else {
    // The chart draws the whole listing, so it is gathered first, then written and drawn.
    const Listing listing = ListStars(options.request, options.catalog);
    if (!SearchAndWrite(options, decimal, run, &listing)) status = kSearchFailed;
    if (!WriteListingChart(options.chart, options.request, listing)) status = kSearchFailed;
  }
  if (!run.outcome.ok()) {
    status = kSearchFailed;
    std::fprintf(stderr, "zarnak-query: %s\n", run.outcome.message.c_str());
  }
  std::fprintf(stderr, "%s\n", Counter(run).c_str());
  return status;
}

// zarnak-query: the catalogue search from the command line, for scripts and batch work.
// It reads the same zone files as the window and prints the same rows, or named columns in CSV,
// TSV, VOTable or a FITS table; besides the window's rectangle it searches cones and whole target
// lists.
//
// The run has three steps: the options (query_options), the listing (star_listing: search,
// order, limit), and the output in its format (star_formats).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

#include "catalog/row_store.h"
#include "catalog/search.h"
#include "catalog/star_row.h"
#include "export/list_writer.h"
#include "system/command_line.h"
#include "system/process_signals.h"
#include "tools/fits_table.h"
#include "tools/query_chart.h"
#include "tools/query_options.h"
#include "tools/query_samp.h"
#include "tools/star_formats.h"
#include "tools/star_listing.h"

namespace {

using namespace zarnak;

constexpr int kSearchFailed = 1;
constexpr int kBadTargetList = 2;  // as for a bad argument: a target list read as it comes
constexpr int kNotSent = 3;        // --samp: no client loaded the list

// The name of the table sent by SAMP, for the clients' lists of tables.
std::string TableName(const QueryOptions& options) {
  switch (options.request.kind) {
    case ListRequest::Kind::Cone:
      return "zarnak-query cone";
    case ListRequest::Kind::Targets:
      return "zarnak-query targets";
    case ListRequest::Kind::Rectangle:
      break;
  }
  return "zarnak-query rectangle";
}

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
  std::string listError;  // a bad line of a target list found after the search began
};

// A plain rectangle in catalogue order, neither sorted, limited nor charted, is listed as the
// window lists it: its rows held as 12-byte records on every core, then written. Every other
// listing names its stars and is written as they come (or gathered first, to be sorted).
bool IsWholeRectangle(const QueryOptions& options) {
  const ListRequest& r = options.request;
  return r.kind == ListRequest::Kind::Rectangle && r.sort == SortKey::Catalog && !r.limit &&
         !r.nearest && options.chart.file.empty();
}
bool IsWindowListing(const QueryOptions& options) {
  return IsWholeRectangle(options) && options.format == ListFormat::Rows;
}

// The names of a batch of targets, by ListedStar::target, for the writer.
void NamesOf(const std::vector<Target>& targets, std::vector<std::string>& names) {
  names.clear();
  names.reserve(targets.size());
  for (const Target& t : targets) names.push_back(t.name);
}

// Hands each batch of stars to `writer` (`ok` false once a write failed) and, with a chart, to
// `charted`, which keeps what the chart draws of them.
template <typename Writer>
StarBatch WritingTo(Writer& writer, bool& ok, ChartedStars* charted) {
  return [&writer, &ok, charted](const std::vector<ListedStar>& stars) {
    if (charted != nullptr) charted->Add(stars);
    ok = ok && writer.Add(stars);
  };
}

// A target list a batch at a time: each batch (the first one is in the request, its names in
// `names` and already the writer's) searched in one pass over the catalogue and its rows
// written; then its targets give way to the next batch's. False when a write failed or a later
// line of the list is bad (Run::listError).
template <typename Writer>
bool ProduceTargets(QueryOptions& options, std::vector<std::string>& names, Run& run,
                    Writer& writer, ChartedStars* charted) {
  ListRequest& request = options.request;
  for (;;) {
    bool ok = true;
    std::size_t matched = 0, written = 0;
    run.outcome =
        StreamStars(request, options.catalog, WritingTo(writer, ok, charted), matched, written);
    run.matched += matched;
    run.written += written;
    if (!ok || !run.outcome.ok() || !options.targetList) return ok;
    if (!options.targetList->ReadBatch(options.targetBatch, QueryOptions::kTargetBatchNameBytes,
                                       request.targets, run.listError))
      return false;
    if (request.targets.empty()) return true;
    NamesOf(request.targets, names);
    if (!writer.SetTargetNames(names)) return false;
  }
}

// Hands the rows of the run to `writer` (a ListingWriter, or the FITS table's) in the order they
// are written, as the search finds them; with a chart, its stars to `charted` too. False when a
// write failed.
template <typename Writer>
bool Produce(QueryOptions& options, std::vector<std::string>& names, ChartedStars* charted,
             Run& run, Writer& writer) {
  if (options.request.kind == ListRequest::Kind::Targets)
    return ProduceTargets(options, names, run, writer, charted);
  // A whole rectangle in catalogue order in a data format: its text (or a FITS table's rows)
  // made by the search's own threads, run by run.
  if (const StarText* format = writer.RunFormat(); format && IsWholeRectangle(options)) {
    bool ok = true;
    run.outcome =
        ReadCatalogText(options.request.window, options.catalog, *format,
                        [&](const std::string& text, std::size_t stars, const std::string& bytes) {
                          run.matched = run.written += stars;
                          ok = ok && writer.AddText(text, bytes);
                        });
    return ok;
  }
  if constexpr (std::is_same_v<Writer, ListingWriter>) {
    if (IsWindowListing(options)) {
      // The window's own search and rows, formatted on every core once the search is done: the
      // quickest way to the text, at the window's 12 bytes a row.
      RowStore rows;
      run.outcome = ReadCatalog(options.request.window, options.catalog, AppendingTo(rows));
      run.matched = run.written = rows.size();
      return writer.AddRows(rows);
    }
  }
  bool ok = true;
  run.outcome = StreamStars(options.request, options.catalog, WritingTo(writer, ok, charted),
                            run.matched, run.written);
  return ok;
}

// The listing as a FITS table in the --output file, which CFITSIO goes back over (its header
// is finished once the rows are counted), so it is written through the file's random access.
bool WriteFitsFile(QueryOptions& options, const FormatOptions& format,
                   std::vector<std::string>& names, Run& run, ChartedStars* charted) {
  std::string fitsError;
  const auto produce = [&](RandomAccessSink& out) {
    FitsTableWriter writer(out, format, QueryCards(options));
    const bool ok = Produce(options, names, charted, run, writer) && writer.Finish();
    fitsError = writer.error();
    return ok;
  };
  const WriteOutcome written = WriteRandomAccessFile(options.output, produce);
  if (!run.listError.empty()) return false;
  if (FileWritten(options, written)) return true;
  if (!fitsError.empty()) std::fprintf(stderr, "zarnak-query: %s\n", fitsError.c_str());
  return false;
}

// Runs the search and writes the listing where the options say: standard output, or the
// --output file with the rows' line ends of the window's export file. False with a message on
// stderr when it could not be written; false with Run::listError (for the caller to report)
// when a target list read as it comes has a bad line: an --output file is then left as it was.
bool SearchAndWrite(QueryOptions& options, char decimal, Run& run, ChartedStars* charted) {
  FormatOptions format;
  format.format = options.format;
  format.distance = options.request.kind != ListRequest::Kind::Rectangle;
  std::vector<std::string> names;  // of the batch of targets being written
  if (options.request.kind == ListRequest::Kind::Targets) {
    NamesOf(options.request.targets, names);
    format.targetNames = &names;
    format.targetWidth = options.targetSummary.widestName;
  }
  if (options.format == ListFormat::Fits)
    return WriteFitsFile(options, format, names, run, charted);
  format.decimal = decimal;
  format.rowLineEnd = options.output.empty() ? "\n" : "\r\n";
  const auto produce = [&](ByteSink& out) {
    ListingWriter writer(out, format);
    return Produce(options, names, charted, run, writer) && writer.Finish();
  };

  if (options.output.empty()) {
    StandardOutput out;
    if (produce(out) && std::fflush(stdout) == 0) return true;
    if (!run.listError.empty()) return false;
    return StandardOutputFailed();
  }
  const WriteOutcome written = WriteListFile(options.output, produce);
  return run.listError.empty() && FileWritten(options, written);
}

// "Matching entries: N", and how many rows were written when that is another number.
std::string Counter(const Run& run) {
  std::string text = CounterCaption(run.matched);
  if (run.written != run.matched) text += " (" + std::to_string(run.written) + " rows written)";
  return text;
}

// Searches and writes the listing (and the chart) as the options say, with the outcome's
// message and the counter on standard error; the exit code.
int SearchAndSay(QueryOptions& options, char decimal) {
  Run run;
  int status = 0;
  if (options.chart.file.empty()) {
    if (!SearchAndWrite(options, decimal, run, nullptr)) status = kSearchFailed;
  } else {
    // The chart keeps the places of the stars as they are written, then draws them.
    ChartedStars charted(options.chart.band);
    if (SearchAndWrite(options, decimal, run, &charted)) {
      // Only the cones of a target list can overlap.
      if (options.request.kind == ListRequest::Kind::Targets) charted.DropRepeats();
      if (!WriteListingChart(options.chart, options.request, charted)) status = kSearchFailed;
    } else {
      status = kSearchFailed;
      std::fprintf(stderr,
                   "zarnak-query: the chart %s is not drawn, as the listing was not written\n",
                   options.chart.file.c_str());
    }
  }
  if (!run.outcome.ok()) {
    status = kSearchFailed;
    std::fprintf(stderr, "zarnak-query: %s\n", run.outcome.message.c_str());
  }
  if (!run.listError.empty()) {
    status = kBadTargetList;
    std::fprintf(stderr, "zarnak-query: %s\n", run.listError.c_str());
  }
  std::fprintf(stderr, "%s\n", Counter(run).c_str());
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
  if (!options.samp.send) return SearchAndSay(options, decimal);
  // --samp: the hub and the clients are found before the search, which writes the list to the
  // file that is sent (the --output file, or a temporary one); a list not written is not sent.
  SampSender samp(options.samp);
  if (!samp.Prepare()) return kNotSent;
  int status = 0;
  const bool loaded = samp.Send(options.output, TableName(options), [&](const std::string& path) {
    options.output = path;
    status = SearchAndSay(options, decimal);
    return status == 0;
  });
  if (status != 0) return status;
  return loaded ? 0 : kNotSent;
}

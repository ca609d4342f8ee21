// zarnak-query: the catalogue search from the command line, for scripts and batch work.
// It reads the same zone files as the window and prints the same rows, or named columns in CSV,
// TSV, VOTable or a FITS table; besides the window's rectangle it searches cones and whole target
// lists.
//
// The run has three steps: the options (query_options), the listing (star_listing: search,
// order, limit), and the table in its format (formats/table_writer.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "catalog/search.h"
#include "catalog/star_row.h"
#include "export/list_writer.h"
#include "formats/table_writer.h"
#include "system/command_line.h"
#include "system/process_signals.h"
#include "tools/query_cards.h"
#include "tools/query_chart.h"
#include "tools/query_options.h"
#include "tools/query_samp.h"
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

// What the query came to: the search's outcome and the rows it matched and wrote.
struct QueryResult {
  SearchOutcome outcome;
  std::size_t matched = 0, written = 0;
  std::string listError;  // a bad line of a target list found after the search began
};

// The names of a batch of targets, by ListedStar::target, for the writer.
void NamesOf(const std::vector<Target>& targets, std::vector<std::string>& names) {
  names.clear();
  names.reserve(targets.size());
  for (const Target& t : targets) names.push_back(t.name);
}

// Hands each batch of stars to `writer` (`ok` false once a write failed) and, with a chart, to
// `charted`, which keeps what the chart draws of them.
StarBatch WritingTo(TableWriter& writer, bool& ok, ChartedStars* charted) {
  return [&writer, &ok, charted](const std::vector<ListedStar>& stars) {
    if (charted != nullptr) charted->Add(stars);
    ok = ok && writer.Add(stars);
  };
}

// A target list a batch at a time: each batch (the first one is in the request, its names in
// `names` and already the writer's) searched in one pass over the catalogue and its rows
// written; then its targets give way to the next batch's. False when a write failed or a later
// line of the list is bad (QueryResult::listError).
bool WriteTargets(QueryOptions& options, std::vector<std::string>& names, QueryResult& result,
                  TableWriter& writer, ChartedStars* charted) {
  ListRequest& request = options.request;
  for (;;) {
    bool ok = true;
    std::size_t matched = 0, written = 0;
    result.outcome =
        StreamStars(request, options.catalog, WritingTo(writer, ok, charted), matched, written);
    result.matched += matched;
    result.written += written;
    if (!ok || !result.outcome.ok() || !options.targetList) return ok;
    if (!options.targetList->ReadBatch(options.targetBatch, QueryOptions::kTargetBatchNameBytes,
                                       request.targets, result.listError))
      return false;
    if (request.targets.empty()) return true;
    NamesOf(request.targets, names);
    if (!writer.SetTargetNames(names)) return false;
  }
}

// The query's rows to `writer`, as the search finds them, from the collector the request asks
// for: a target list a batch at a time; a plain rectangle in catalogue order (neither sorted,
// limited nor charted) searched by the writer itself, the quickest way for its format; every
// other listing as stars that name their place, in the order they are written, with a chart
// also to `charted`. False when a write failed.
bool WriteQuery(QueryOptions& options, std::vector<std::string>& names, QueryResult& result,
                TableWriter& writer, ChartedStars* charted) {
  const ListRequest& r = options.request;
  if (r.kind == ListRequest::Kind::Targets)
    return WriteTargets(options, names, result, writer, charted);
  if (r.kind == ListRequest::Kind::Rectangle && r.sort == SortKey::Catalog && !r.limit &&
      !r.nearest && charted == nullptr) {
    const bool ok = writer.AddRectangle(r.window, options.catalog, result.outcome, result.matched);
    result.written = result.matched;
    return ok;
  }
  bool ok = true;
  result.outcome = StreamStars(r, options.catalog, WritingTo(writer, ok, charted), result.matched,
                               result.written);
  return ok;
}

// The table of the query, as the options say it.
TableOptions TableOf(const QueryOptions& options, const std::vector<std::string>& names,
                     char decimal) {
  TableOptions table;
  table.format = options.format;
  table.columns.distance = options.request.kind != ListRequest::Kind::Rectangle;
  if (options.request.kind == ListRequest::Kind::Targets) table.columns.targetNames = &names;
  // An --output file has the line ends of the window's export file.
  table.rows = {decimal, options.output.empty() ? "\n" : "\r\n"};
  table.votable.description = "Stars of the USNO-SA1.0 catalogue family, listed by zarnak-query";
  if (options.format == ListFormat::Fits) table.fits = QueryFitsHead(options);
  return table;
}

// The listing as a FITS table in the --output file, which CFITSIO goes back over (its header
// is finished once the rows are counted), so it is written through the file's random access.
bool WriteFitsFile(QueryOptions& options, const TableOptions& table,
                   std::vector<std::string>& names, QueryResult& result, ChartedStars* charted) {
  std::string fitsError;
  const auto produce = [&](RandomAccessSink& out) {
    const std::unique_ptr<TableWriter> writer = MakeTableWriter(out, table);
    const bool ok = WriteQuery(options, names, result, *writer, charted) && writer->Finish();
    fitsError = writer->error();
    return ok;
  };
  const WriteOutcome written = WriteRandomAccessFile(options.output, produce);
  if (!result.listError.empty()) return false;
  if (FileWritten(options, written)) return true;
  if (!fitsError.empty()) std::fprintf(stderr, "zarnak-query: %s\n", fitsError.c_str());
  return false;
}

// Runs the search and writes the listing where the options say: standard output, or the
// --output file. False with a message on stderr when it could not be written; false with
// QueryResult::listError (for the caller to report) when a target list read as it comes has a
// bad line: an --output file is then left as it was.
bool SearchAndWrite(QueryOptions& options, char decimal, QueryResult& result,
                    ChartedStars* charted) {
  std::vector<std::string> names;  // of the batch of targets being written
  if (options.request.kind == ListRequest::Kind::Targets) NamesOf(options.request.targets, names);
  const TableOptions table = TableOf(options, names, decimal);
  if (options.format == ListFormat::Fits)
    return WriteFitsFile(options, table, names, result, charted);
  const auto produce = [&](ByteSink& out) {
    const std::unique_ptr<TableWriter> writer = MakeTableWriter(out, table);
    return WriteQuery(options, names, result, *writer, charted) && writer->Finish();
  };

  if (options.output.empty()) {
    StandardOutput out;
    if (produce(out) && std::fflush(stdout) == 0) return true;
    if (!result.listError.empty()) return false;
    return StandardOutputFailed();
  }
  const WriteOutcome written = WriteListFile(options.output, produce);
  return result.listError.empty() && FileWritten(options, written);
}

// "Matching entries: N", and how many rows were written when that is another number.
std::string Counter(const QueryResult& result) {
  std::string text = CounterCaption(result.matched);
  if (result.written != result.matched)
    text += " (" + std::to_string(result.written) + " rows written)";
  return text;
}

// Searches and writes the listing (and the chart) as the options say, with the outcome's
// message and the counter on standard error; the exit code.
int SearchAndSay(QueryOptions& options, char decimal) {
  QueryResult result;
  int status = 0;
  if (options.chart.file.empty()) {
    if (!SearchAndWrite(options, decimal, result, nullptr)) status = kSearchFailed;
  } else {
    // The chart keeps the places of the stars as they are written, then draws them.
    ChartedStars charted(options.chart.band);
    if (SearchAndWrite(options, decimal, result, &charted)) {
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
  if (!result.outcome.ok()) {
    status = kSearchFailed;
    std::fprintf(stderr, "zarnak-query: %s\n", result.outcome.message.c_str());
  }
  if (!result.listError.empty()) {
    status = kBadTargetList;
    std::fprintf(stderr, "zarnak-query: %s\n", result.listError.c_str());
  }
  std::fprintf(stderr, "%s\n", Counter(result).c_str());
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

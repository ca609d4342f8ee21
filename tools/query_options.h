// The command line of zarnak-query: what it searches (a rectangle, a cone or a target list), in
// which order and how many rows, in which format, and where to.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "formats/table_options.h"
#include "tools/query_chart.h"
#include "tools/star_listing.h"
#include "tools/target_list.h"

namespace zarnak {

// --samp: the list sent as a VOTable to SAMP clients.
struct SampSendOptions {
  bool send = false;
  std::string client;  // the samp.name of the one client to send to; empty: every one
  std::chrono::milliseconds timeout{10000};  // for the clients' replies
  bool http = false;  // served over HTTP by our callback server instead of a file:// URL
};

struct QueryOptions {
  std::string catalog;
  ListRequest request;
  ListFormat format = ListFormat::Rows;
  std::string output;  // empty: standard output
  std::string targetsFile;
  // A target list is searched a batch at a time: request.targets holds the first batch, and
  // `targetList` reads the others. With --chart the whole list is read at once (the chart
  // draws every target) and `targetList` is null.
  std::shared_ptr<TargetListReader> targetList;
  // The whole list's count and widest name, from a first pass over it: known (`targetsCounted`)
  // for a regular file and with --chart, not for a pipe or standard input, which are read once.
  TargetListSummary targetSummary;
  bool targetsCounted = false;
  // The most targets of a batch, and of their names' bytes. A batch is one pass over the
  // catalogue, and what it holds (its targets, cones and rows) is let go before the next.
  static constexpr std::size_t kTargetBatch = std::size_t{1} << 18;
  static constexpr std::size_t kTargetBatchNameBytes = std::size_t{64} << 20;
  std::size_t targetBatch = kTargetBatch;
  ChartOptions chart;  // --chart and its companions
  SampSendOptions samp;
};

// Reads the arguments into `options`. Returns nothing when the search is to run; otherwise the
// exit code, after printing the help (0) or a message naming the option at fault (2). Nothing
// is read from the catalogue before it returns, so a bad argument never starts a search.
std::optional<int> ParseQueryOptions(int argc, const char* const* argv, QueryOptions& options);

}  // namespace zarnak

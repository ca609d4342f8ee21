// The command line of zarnak-query: what it searches (a rectangle, a cone or a target list), in
// which order and how many rows, in which format, and where to.
#pragma once

#include <optional>
#include <string>

#include "tools/query_chart.h"
#include "tools/star_formats.h"
#include "tools/star_listing.h"

namespace zarnak {

struct QueryOptions {
  std::string catalog;
  ListRequest request;
  ListFormat format = ListFormat::Rows;
  std::string output;  // empty: standard output
  std::string targetsFile;
  ChartOptions chart;  // --chart and its companions
};

// Reads the arguments into `options`. Returns nothing when the search is to run; otherwise the
// exit code, after printing the help (0) or a message naming the option at fault (2). Nothing
// is read from the catalogue before it returns, so a bad argument never starts a search.
std::optional<int> ParseQueryOptions(int argc, const char* const* argv, QueryOptions& options);

}  // namespace zarnak

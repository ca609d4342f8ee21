// A table the window sent to SAMP clients: which rows of the result list it holds, in order,
// so that a row of the table (as the clients number them, from 0) and a row of the list can be
// found from each other; and the VOTable file it was written to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/star_list_model.h"
#include "catalog/listed_star.h"
#include "catalog/record_places.h"
#include "catalog/row_store.h"
#include "export/write_outcome.h"
#include "formats/table_options.h"

namespace zarnak {

// The rows of the list that a table holds: sorted ranges that do not overlap. Table row k is
// the k-th row of the ranges.
class SentRows {
 public:
  SentRows() = default;
  explicit SentRows(std::vector<RowRange> ranges);

  const std::vector<RowRange>& ranges() const { return ranges_; }
  std::int64_t size() const { return starts_.empty() ? 0 : starts_.back(); }

  // The table row of list row `listRow`, or -1 when the table does not hold it.
  std::int64_t TableRowOf(int listRow) const;
  // The list row of table row `tableRow`, or -1 when the table has no such row.
  int ListRowOf(std::int64_t tableRow) const;

 private:
  std::vector<RowRange> ranges_;
  std::vector<std::int64_t> starts_;  // the table row after each range's last (running sum)
};

// Where rows of the list came from: one search, the first row it listed, the catalogue folder it
// read (as the search names it) and the length of each star file it listed stars of, taken as
// the search read the zone.
struct ListedSearch {
  std::size_t firstRow = 0;
  std::string catalogRoot;
  std::array<std::optional<std::uint64_t>, kZoneCount> starFileSizes{};
};
// The searches of a list, in the order of their rows; the rows of each run up to the next's
// first row.
using ListedSearches = std::vector<ListedSearch>;

// The VOTable of the sent rows: the columns of the data formats, TABLEDATA, written to `path`
// (in the system's encoding) as the export writes a file. The list keeps only each star's
// record: its id (zone and record number) is found in the zone files of the search that listed
// it. When one of the stars is not found there (the folder is gone, or a zone file changed since
// the search), or the rows were not listed by a search, the table has every column but the id.
WriteOutcome WriteSentTable(const std::string& path, const RowStore& rows, const SentRows& sent,
                            const ListedSearches& searches);
// The same table in any format of the formats library but the rows (CSV, VOTable, FITS ...),
// the VOTable's description `description`; FITS written through a random-access file.
WriteOutcome WriteListTable(const std::string& path, const RowStore& rows, const SentRows& sent,
                            const ListedSearches& searches, ListFormat format,
                            const std::string& description);

// The place of each sent row in the catalogue, handed to `place` in the order of the rows; false
// as soon as one of them is not found (or `place` returns false).
bool PlaceSentRows(const RowStore& rows, const SentRows& sent, const ListedSearches& searches,
                   const std::function<bool(const ListedStar&)>& place);

}  // namespace zarnak

// A table the window sent to SAMP clients: which rows of the result list it holds, in order,
// so that a row of the table (as the clients number them, from 0) and a row of the list can be
// found from each other; and the VOTable file it was written to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/star_list_model.h"
#include "catalog/row_store.h"
#include "export/write_outcome.h"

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

// The VOTable of the sent rows: the columns of the data formats but the id (the list keeps only
// each star's record, not its place in the zone file), TABLEDATA, written to `path` (in the
// system's encoding) as the export writes a file.
WriteOutcome WriteSentTable(const std::string& path, const RowStore& rows, const SentRows& sent);

}  // namespace zarnak

#include "app/sent_table.h"

#include <algorithm>
#include <utility>

#include "catalog/listed_star.h"
#include "export/list_writer.h"
#include "tools/star_formats.h"

namespace zarnak {

SentRows::SentRows(std::vector<RowRange> ranges) : ranges_(std::move(ranges)) {
  std::int64_t rows = 0;
  starts_.reserve(ranges_.size());
  for (const RowRange& range : ranges_) {
    rows += range.last - range.first + 1;
    starts_.push_back(rows);
  }
}

std::int64_t SentRows::TableRowOf(int listRow) const {
  // The first range that ends at or after the row.
  const auto it = std::lower_bound(ranges_.begin(), ranges_.end(), listRow,
                                   [](const RowRange& range, int r) { return range.last < r; });
  if (it == ranges_.end() || it->first > listRow) return -1;
  const std::size_t i = static_cast<std::size_t>(it - ranges_.begin());
  const std::int64_t before = i == 0 ? 0 : starts_[i - 1];
  return before + (listRow - it->first);
}

int SentRows::ListRowOf(std::int64_t tableRow) const {
  if (tableRow < 0) return -1;
  // The first range whose running sum passes the row.
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), tableRow);
  if (it == starts_.end()) return -1;
  const std::size_t i = static_cast<std::size_t>(it - starts_.begin());
  const std::int64_t before = i == 0 ? 0 : starts_[i - 1];
  return ranges_[i].first + static_cast<int>(tableRow - before);
}

WriteOutcome WriteSentTable(const std::string& path, const RowStore& rows, const SentRows& sent) {
  FormatOptions options;
  options.format = ListFormat::VoTable;
  options.unplaced = true;
  options.description = "Stars of the USNO-SA1.0 catalogue family, sent from the Zarnak window";
  return WriteListFile(path, [&](ByteSink& sink) {
    ListingWriter writer(sink, options);
    std::vector<ListedStar> batch;
    batch.reserve(kStarBatch);
    const auto flush = [&] {
      const bool ok = batch.empty() || writer.Add(batch);
      batch.clear();
      return ok;
    };
    for (const RowRange& range : sent.ranges())
      for (int row = range.first; row <= range.last; ++row) {
        ListedStar star;
        star.record = rows[static_cast<std::size_t>(row)];
        batch.push_back(star);
        if (batch.size() == kStarBatch && !flush()) return false;
      }
    return flush() && writer.Finish();
  });
}

}  // namespace zarnak

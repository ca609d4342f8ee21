#include "app/sent_table.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "catalog/listed_star.h"
#include "export/list_writer.h"
#include "formats/table_writer.h"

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

namespace {

// How many rows before `row` of the same search hold the same record: a star equal in every
// byte to others is the one after as many of them in the zone file (a record listed once is
// listed with every copy of it, all in the order of the file, where they share one right
// ascension).
std::uint32_t EqualRowsBefore(const RowStore& rows, std::size_t row, std::size_t firstRow) {
  const ZoneRecord& record = rows[row];
  std::uint32_t equal = 0;
  for (std::size_t r = row; r > firstRow;) {
    const ZoneRecord& before = rows[--r];
    if (before.ra != record.ra) break;
    if (before == record) ++equal;
  }
  return equal;
}

}  // namespace

bool PlaceSentRows(const RowStore& rows, const SentRows& sent, const ListedSearches& searches,
                   const std::function<bool(const ListedStar&)>& place) {
  // The search of the rows at hand and the places in its folder; the rows come in order, and so
  // do their searches.
  std::size_t search = searches.size();
  std::unique_ptr<RecordPlaces> places;
  for (const RowRange& range : sent.ranges())
    for (int listRow = range.first; listRow <= range.last; ++listRow) {
      const std::size_t row = static_cast<std::size_t>(listRow);
      const auto after =
          std::upper_bound(searches.begin(), searches.end(), row,
                           [](std::size_t r, const ListedSearch& s) { return r < s.firstRow; });
      if (after == searches.begin()) return false;  // not listed by a search
      const std::size_t s = static_cast<std::size_t>(after - searches.begin()) - 1;
      if (s != search) {
        search = s;
        places = std::make_unique<RecordPlaces>(searches[s].catalogRoot);
        for (std::size_t z = 0; z < searches[s].starFileSizes.size(); ++z)
          if (const auto& bytes = searches[s].starFileSizes[z])
            places->ExpectStarFileSize(static_cast<int>(z) * kZoneStep, *bytes);
      }
      ListedStar star;
      star.record = rows[row];
      const std::optional<std::uint32_t> number =
          places->NumberOf(star.record, EqualRowsBefore(rows, row, searches[s].firstRow));
      if (!number) return false;
      star.number = *number;
      star.zone = static_cast<std::uint16_t>(ZoneOfSpd(star.record.spd));
      if (!place(star)) return false;
    }
  return true;
}

WriteOutcome WriteListTable(const std::string& path, const RowStore& rows, const SentRows& sent,
                            const ListedSearches& searches, ListFormat format,
                            const std::string& description) {
  TableOptions options;
  options.format = format;
  options.votable.description = description;
  // The rows with their places, found while they are written; a star not found ends that file,
  // and the table is written again without the id.
  bool unplaced = false;
  const auto write = [&](auto& sink) {
    options.columns.id = !unplaced;
    const std::unique_ptr<TableWriter> writer = MakeTableWriter(sink, options);
    std::vector<ListedStar> batch;
    batch.reserve(kStarBatch);
    const auto flush = [&] {
      const bool ok = batch.empty() || writer->Add(batch);
      batch.clear();
      return ok;
    };
    const auto add = [&](const ListedStar& star) {
      batch.push_back(star);
      return batch.size() < kStarBatch || flush();
    };
    if (unplaced) {
      for (const RowRange& range : sent.ranges())
        for (int row = range.first; row <= range.last; ++row) {
          ListedStar star;
          star.record = rows[static_cast<std::size_t>(row)];
          if (!add(star)) return false;
        }
    } else {
      bool written = true;
      const bool placed = PlaceSentRows(rows, sent, searches, [&](const ListedStar& star) {
        written = add(star);
        return written;
      });
      if (!placed) {
        unplaced = written;  // a star was not found, not a write that failed
        return false;
      }
    }
    return flush() && writer->Finish();
  };
  const auto once = [&] {
    if (format == ListFormat::Fits)
      return WriteRandomAccessFile(path, [&](RandomAccessSink& sink) { return write(sink); });
    return WriteListFile(path, [&](ByteSink& sink) { return write(sink); });
  };
  WriteOutcome outcome = once();
  if (unplaced) outcome = once();
  return outcome;
}

WriteOutcome WriteSentTable(const std::string& path, const RowStore& rows, const SentRows& sent,
                            const ListedSearches& searches) {
  return WriteListTable(path, rows, sent, searches, ListFormat::VoTable,
                        "Stars of the USNO-SA1.0 catalogue family, sent from the Zarnak window");
}

}  // namespace zarnak

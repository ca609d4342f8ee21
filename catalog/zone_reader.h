// Reading one zone for a cone search or a listing that names its stars: open the zone's two
// files, find a bin's first record, and read the star records from there on, a block at a time
// with the number of each. Each step reports its failure in the words of the rectangle search.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/read_only_file.h"
#include "catalog/search.h"
#include "catalog/zone_files.h"

namespace zarnak {

class ZoneReader {
 public:
  static constexpr std::size_t kBlockRecords = std::size_t{1} << 14;

  // Opens zoneNNNN.cat and zoneNNNN.acc under `root`; false with `outcome` set on a failure.
  bool Open(const std::string& root, int zone, SearchOutcome& outcome);
  // The number (from 1) of the first record of `bin`, from its index line.
  std::optional<std::uint64_t> FirstRecord(int bin, SearchOutcome& outcome);

  // Reads records from number `first` on and hands them to `visit(records, count, number of
  // records[0])` a block at a time, until `visit` returns false or the file ends (a short last
  // record is ignored). False with `outcome` set on a read error.
  template <typename Visit>
  bool Scan(std::uint64_t first, Visit&& visit, SearchOutcome& outcome);

  int zone() const { return zone_; }

 private:
  std::int64_t ReadBlock(std::uint64_t offset, SearchOutcome& outcome);

  int zone_ = 0;
  ReadOnlyFile stars_, index_;
  std::vector<unsigned char> bytes_;
  std::vector<ZoneRecord> records_;
};

template <typename Visit>
bool ZoneReader::Scan(std::uint64_t first, Visit&& visit, SearchOutcome& outcome) {
  std::uint64_t offset = (first - 1) * kZoneRecordSize;
  std::uint64_t number = first;
  for (;;) {
    const std::int64_t got = ReadBlock(offset, outcome);
    if (got < 0) return false;
    const std::size_t count = static_cast<std::size_t>(got) / kZoneRecordSize;
    for (std::size_t i = 0; i < count; ++i)
      records_[i] = ParseZoneRecord(&bytes_[i * kZoneRecordSize]);
    if (count > 0 && !visit(records_.data(), count, number)) return true;
    if (count < kBlockRecords) return true;
    offset += count * kZoneRecordSize;
    number += count;
  }
}

}  // namespace zarnak

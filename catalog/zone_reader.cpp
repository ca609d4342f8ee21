#include "catalog/zone_reader.h"

namespace zarnak {

bool ZoneReader::Open(const std::string& root, int zone, SearchOutcome& outcome) {
  zone_ = zone;
  const std::string starPath = ZoneFilePath(root, zone, ".cat");
  const std::string indexPath = ZoneFilePath(root, zone, ".acc");
  if (!stars_.Open(starPath)) {
    outcome = {false, starPath,
               "Cannot open the zone file " + starPath + ": " + stars_.error() +
                   ". Is the catalogue in this drive or folder?"};
    return false;
  }
  if (!index_.Open(indexPath)) {
    outcome = {false, indexPath,
               "Cannot open the index file " + indexPath + ": " + index_.error() +
                   ". Is the catalogue in this drive or folder?"};
    return false;
  }
  return true;
}

std::optional<std::uint64_t> ZoneReader::FirstRecord(int bin, SearchOutcome& outcome) {
  std::string error;
  const std::optional<std::uint64_t> first = ReadFirstRecord(index_, bin, error);
  if (!first) outcome = {false, index_.path(), error};
  return first;
}

std::int64_t ZoneReader::ReadBlock(std::uint64_t offset, SearchOutcome& outcome) {
  if (bytes_.empty()) {
    bytes_.resize(kBlockRecords * kZoneRecordSize);
    records_.resize(kBlockRecords);
  }
  const std::int64_t got = stars_.ReadAt(offset, bytes_.data(), bytes_.size());
  if (got < 0)
    outcome = {false, stars_.path(),
               "Cannot read the zone file " + stars_.path() + " at byte " + std::to_string(offset) +
                   ": " + stars_.error() + "."};
  return got;
}

}  // namespace zarnak

#include "catalog/zone_reader.h"

namespace zarnak {

bool ZoneReader::Open(const std::string& root, int zone, SearchOutcome& outcome) {
  zone_ = zone;
  const std::string starPath = ZoneFilePath(root, zone, ".cat");
  const std::string indexPath = ZoneFilePath(root, zone, ".acc");
  if (!stars_.Open(starPath)) {
    outcome = {SearchStatus::CannotOpen, starPath,
               "Cannot open the zone file " + starPath + ": " + stars_.error() +
                   ". Is the catalogue in this drive or folder?"};
    return false;
  }
  if (!index_.Open(indexPath)) {
    outcome = {SearchStatus::CannotOpen, indexPath,
               "Cannot open the index file " + indexPath + ": " + index_.error() +
                   ". Is the catalogue in this drive or folder?"};
    return false;
  }
  return true;
}

std::optional<std::uint64_t> ZoneReader::FirstRecord(int bin, SearchOutcome& outcome) {
  return ReadFirstRecord(index_, bin, outcome);
}

std::int64_t ZoneReader::ReadBlock(std::uint64_t offset, SearchOutcome& outcome) {
  if (bytes_.empty()) {
    bytes_.resize(kBlockRecords * kZoneRecordSize);
    records_.resize(kBlockRecords);
  }
  const std::int64_t got = stars_.ReadAt(offset, bytes_.data(), bytes_.size());
  if (got < 0)
    outcome = {SearchStatus::CannotRead, stars_.path(),
               "Cannot read the zone file " + stars_.path() + " at byte " + std::to_string(offset) +
                   ": " + stars_.error() + "."};
  return got;
}

}  // namespace zarnak

#include "catalog/record_places.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace zarnak {

namespace {

// A block read after a bisection: a few pages, since the next star may lie far on (a selection
// of scattered rows). Blocks grow to kMostBlock while the stars asked for run through them.
constexpr std::uint64_t kFirstBlock = 512;
constexpr std::uint64_t kMostBlock = std::uint64_t{1} << 14;
}  // namespace

struct RecordPlaces::Zone {
  bool usable = false;
  OpenedZone opened;
  // The first record (counted from 0) of each bin as the index gives it, and the records after
  // the last.
  std::array<std::uint64_t, kRaBins + 1> binStarts{};
  // Records [loadedFrom, loadedFrom + loaded.size()) of the star file.
  std::vector<ZoneRecord> loaded;
  std::uint64_t loadedFrom = 0;
  std::size_t cursor = 0;  // where in `loaded` the last star was found
  std::uint64_t block = kFirstBlock;
  std::uint64_t LoadedEnd() const { return loadedFrom + loaded.size(); }
};

RecordPlaces::RecordPlaces(std::string catalogRoot) : root_(std::move(catalogRoot)) {}
RecordPlaces::~RecordPlaces() = default;

void RecordPlaces::ExpectStarFileSize(int zone, std::uint64_t bytes) {
  expectedSizes_[static_cast<std::size_t>(zone / kZoneStep)] = bytes;
}

RecordPlaces::Zone* RecordPlaces::Opened(int zone) {
  std::unique_ptr<Zone>& slot = zones_[static_cast<std::size_t>(zone / kZoneStep)];
  if (slot) return slot->usable ? slot.get() : nullptr;
  slot = std::make_unique<Zone>();
  Zone& z = *slot;
  // OpenZone checks the index's first line and its last against the star file.
  if (!OpenZone(root_, zone, 0, z.opened).ok() || !z.opened.damage.ok()) return nullptr;
  const auto& expected = expectedSizes_[static_cast<std::size_t>(zone / kZoneStep)];
  if (expected && *expected != z.opened.size) return nullptr;
  ReadOnlyFile index;
  if (!index.Open(ZoneFilePath(root_, zone, ".acc"))) return nullptr;
  SearchOutcome failure;
  for (int bin = 0; bin < kRaBins; ++bin) {
    const std::optional<std::uint64_t> first = ReadFirstRecord(index, bin, failure);
    if (!first) return nullptr;
    z.binStarts[static_cast<std::size_t>(bin)] = *first - 1;
  }
  z.binStarts[kRaBins] = z.opened.records;
  // Bins in order, none beyond the star file: an index to be trusted for where to look (the
  // records found are checked whole all the same).
  if (!std::is_sorted(z.binStarts.begin(), z.binStarts.end())) return nullptr;
  z.usable = true;
  return &z;
}

bool RecordPlaces::Load(Zone& zone, std::uint64_t begin, std::uint64_t end, bool append) {
  if (!append) {
    zone.loaded.clear();
    zone.loadedFrom = begin;
    zone.cursor = 0;
  }
  zone.loaded.reserve(zone.loaded.size() + static_cast<std::size_t>(end - begin));
  const ScanEnd read = ReadRecordBlocks(
      zone.opened, begin, end, [&](const unsigned char* bytes, std::size_t records, std::uint64_t) {
        for (std::size_t i = 0; i < records; ++i)
          zone.loaded.push_back(ParseZoneRecord(bytes + i * kZoneRecordSize));
        return true;
      });
  if (read.failure.ok()) return true;
  zone.loaded.clear();
  zone.usable = false;
  return false;
}

bool RecordPlaces::Seek(Zone& zone, std::uint32_t ra) {
  const std::size_t bin =
      static_cast<std::size_t>(std::min<std::uint32_t>(ra / kRaUnitsPerBin, kRaBins - 1));
  std::uint64_t lo = zone.binStarts[bin], hi = zone.binStarts[bin + 1];
  const bool onward = !zone.loaded.empty() && zone.loaded.back().ra < ra;
  // Past the records loaded: the search starts after them when they end in this bin.
  if (onward && zone.LoadedEnd() > lo && zone.LoadedEnd() <= hi) lo = zone.LoadedEnd();
  // Stars asked for one after another through the block: the next block is larger.
  zone.block = onward && zone.cursor >= zone.loaded.size() / 2
                   ? std::min(zone.block * 2, kMostBlock)
                   : kFirstBlock;
  SearchOutcome failure;
  const std::optional<std::uint64_t> first = FirstRecordFrom(zone.opened, lo, hi, ra, failure);
  if (!first) {
    zone.usable = false;
    return false;
  }
  // From the record before it, which shows that no record before the block is at `ra`.
  const std::uint64_t begin = *first > 0 ? *first - 1 : 0;
  return Load(zone, begin, std::min(begin + zone.block, zone.opened.records), false);
}

bool RecordPlaces::Extend(Zone& zone) {
  const std::uint64_t begin = zone.LoadedEnd();
  return Load(zone, begin, std::min(begin + zone.block, zone.opened.records), true);
}

std::optional<std::uint32_t> RecordPlaces::NumberOf(const ZoneRecord& record,
                                                    std::uint32_t equalBefore) {
  Zone* zone = Opened(ZoneOfSpd(record.spd));
  if (zone == nullptr) return std::nullopt;
  const std::uint32_t ra = record.ra;
  // The records loaded hold the first one at `ra` when one before them is below it (or they
  // begin the file) and one of them is at or after it (or they end the file).
  const auto holds = [&] {
    const Zone& z = *zone;
    return !z.loaded.empty() && (z.loadedFrom == 0 || z.loaded.front().ra < ra) &&
           (z.loaded.back().ra >= ra || z.LoadedEnd() == z.opened.records);
  };
  if (!holds()) {
    if (!Seek(*zone, ra)) return std::nullopt;
    // The index or the file is not as it was: its records are no longer sorted where they lie.
    if (!holds()) return std::nullopt;
  }
  // The first loaded record at or after `ra`, from where the last star was found when it lies
  // before.
  std::size_t from =
      zone->cursor < zone->loaded.size() && zone->loaded[zone->cursor].ra < ra ? zone->cursor : 0;
  std::size_t i = static_cast<std::size_t>(
      std::lower_bound(zone->loaded.begin() + static_cast<std::ptrdiff_t>(from), zone->loaded.end(),
                       ra, [](const ZoneRecord& r, std::uint32_t value) { return r.ra < value; }) -
      zone->loaded.begin());
  // The records at `ra`, compared whole; they may run past the block.
  for (;; ++i) {
    if (i == zone->loaded.size()) {
      if (zone->LoadedEnd() == zone->opened.records || !Extend(*zone)) return std::nullopt;
    }
    const ZoneRecord& at = zone->loaded[i];
    if (at.ra != ra) return std::nullopt;
    if (at != record) continue;
    if (equalBefore > 0) {
      --equalBefore;
      continue;
    }
    zone->cursor = i;
    const std::uint64_t number = zone->loadedFrom + i + 1;
    if (number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(number);
  }
}

}  // namespace zarnak

#include "catalog/zone_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace zarnak {

namespace {

std::string Printable(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  return out;
}

std::string RaOfBin(int bin) {
  return std::to_string(bin / 4) + "h " + std::to_string(bin % 4 * 15) + "m";
}

// Star records are read this many at a time, into a buffer of the run's own; the first read of
// a run is smaller, since a run beyond the upper right ascension ends at its first record.
//
// The buffers belong to one call, not to the thread: a thread_local object with a destructor
// corrupts the heap when a scan thread ends in the Windows build (its thread-local storage is
// freed before such destructors run). A run reads hundreds of thousands of records, so one
// allocation a run costs nothing that shows; the bytes are left uninitialised.
constexpr std::size_t kChunkRecords = 1 << 14;
constexpr std::size_t kFirstChunkRecords = 1 << 9;

// Room for the records [begin, end) can need at once: a chunk, or fewer for a short range (a
// cone's bisection reads one record at a time).
std::unique_ptr<unsigned char[]> ScanBuffer(std::uint64_t begin, std::uint64_t end) {
  const std::uint64_t records =
      end > begin ? std::min<std::uint64_t>(end - begin, kChunkRecords) : 1;
  return std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(records) *
                                                         kZoneRecordSize);
}

// A read of the star file, with the tests' injected fault: the bytes before `failReadAt` are
// read, then the read fails as a damaged disc's does.
std::size_t ReadStars(const OpenedZone& zone, std::uint64_t offset, unsigned char* buffer,
                      std::size_t size, std::uint64_t failReadAt, std::string& failure) {
  const bool injected = failReadAt < offset + size;
  if (injected) size = failReadAt > offset ? static_cast<std::size_t>(failReadAt - offset) : 0;
  const std::size_t got = zone.stars.ReadAt(offset, buffer, size, failure);
  if (injected && got == size && failure.empty()) failure = std::strerror(EIO);
  return got;
}

}  // namespace

namespace {

// Bytes of an index as read, from byte `start` of the file: its lines, or as much of them as
// the file holds.
struct IndexText {
  const std::string& path;
  std::uint64_t start = 0;
  std::string_view bytes;

  // Line `bin` as far as it was read (30 bytes, fewer at the end of the file). The bytes must
  // begin at or before the line.
  std::string_view Line(int bin) const {
    const std::uint64_t offset =
        std::uint64_t{kAccLineSize} * static_cast<std::uint64_t>(bin) - start;
    return offset < bytes.size() ? bytes.substr(static_cast<std::size_t>(offset), kAccLineSize)
                                 : std::string_view();
  }
};

std::optional<IndexLine> ParseIndexLine(const IndexText& index, int bin, SearchOutcome& failure) {
  const std::string_view text = index.Line(bin);
  const std::string damaged = "The index file " + index.path + " is damaged: ";
  const std::string lineName = "line " + std::to_string(bin + 1);
  if (text.size() < kAccFieldsSize) {
    failure = {SearchStatus::DamagedIndex, index.path,
               damaged + "it ends " + (text.empty() ? "before " : "inside ") + lineName +
                   " (right ascension " + RaOfBin(bin) + ")."};
    return std::nullopt;
  }
  const auto fault = [&](const std::string& what, std::size_t from, std::size_t width) {
    failure = {SearchStatus::DamagedIndex, index.path,
               damaged + lineName + " " + what + " (characters " + std::to_string(from + 1) +
                   " to " + std::to_string(from + width) + " read \"" +
                   Printable(text.substr(from, width)) + "\")."};
    return std::nullopt;
  };
  if (text.substr(0, kAccHoursWidth) != IndexHoursText(bin))
    return fault("does not begin with the hours of its bin, \"" + IndexHoursText(bin) + "\"", 0,
                 kAccHoursWidth);
  const auto first = ParseIndexNumber(text.substr(kAccFirstOffset, kAccNumberWidth));
  if (!first || *first < 1)
    return fault("gives no first record number", kAccFirstOffset, kAccNumberWidth);
  const auto count = ParseIndexNumber(text.substr(kAccCountOffset, kAccNumberWidth));
  if (!count) return fault("gives no count of records", kAccCountOffset, kAccNumberWidth);
  return IndexLine{*first, *count};
}

// Reads `size` bytes of the index at `offset` into `buffer`; nothing, with the failure, when the
// read fails.
std::optional<std::string_view> ReadIndexBytes(ReadOnlyFile& index, std::uint64_t offset,
                                               char* buffer, std::size_t size,
                                               SearchOutcome& failure) {
  const std::int64_t got = index.ReadAt(offset, buffer, size);
  if (got < 0) {
    failure = {SearchStatus::CannotRead, index.path(),
               "Cannot read the index file " + index.path() + ": " + index.error() + "."};
    return std::nullopt;
  }
  return std::string_view(buffer, static_cast<std::size_t>(got));
}

}  // namespace

std::optional<IndexLine> ReadIndexLine(ReadOnlyFile& index, int bin, SearchOutcome& failure) {
  char line[kAccLineSize];
  const std::uint64_t offset = std::uint64_t{kAccLineSize} * static_cast<std::uint64_t>(bin);
  const std::optional<std::string_view> got =
      ReadIndexBytes(index, offset, line, sizeof line, failure);
  if (!got) return std::nullopt;
  return ParseIndexLine({index.path(), offset, *got}, bin, failure);
}

std::optional<std::uint64_t> ReadFirstRecord(ReadOnlyFile& index, int bin, SearchOutcome& failure) {
  const std::optional<IndexLine> line = ReadIndexLine(index, bin, failure);
  if (!line) return std::nullopt;
  return line->first;
}

namespace {

std::string FirstRecordText(const IndexText& index, int bin, std::uint64_t first) {
  return "line " + std::to_string(bin + 1) + " gives first record " + std::to_string(first) +
         " (characters 6 to 17 read \"" +
         Printable(index.Line(bin).substr(kAccFirstOffset, kAccNumberWidth)) + "\")";
}

// Right ascension as h m s, to a hundredth of a second (a second of time is 1500 units).
std::string RaText(std::uint32_t ra) {
  char text[32];
  const std::uint32_t hundredths = ra / 15 % 100, seconds = ra / 1500;
  std::snprintf(text, sizeof text, "%uh %02um %02u.%02us", seconds / 3600, seconds / 60 % 60,
                seconds % 60, hundredths);
  return text;
}

// The first record `first` (counted from 1) that line `bin` gives, against the star file: more
// than one past the last record is damage, and so is a first star before the bin's start or a
// star before it that is not before the bin's start.
SearchOutcome CheckBinStart(const IndexText& index, int bin, std::uint64_t first,
                            const OpenedZone& zone) {
  if (first - 1 > zone.records)
    return {SearchStatus::DamagedIndex, index.path,
            "The index file " + index.path + " is damaged: " + FirstRecordText(index, bin, first) +
                ", beyond the end of the zone file " + zone.starPath + " (" +
                std::to_string(zone.records) + " records)."};
  const std::uint64_t from = first >= 2 ? first - 2 : first - 1;
  const std::uint64_t to = std::min(first, zone.records);
  const std::uint32_t start = BinStartRa(bin);
  std::string mismatch;
  const ScanEnd read = ReadRecordBlocks(
      zone, from, to, [&](const unsigned char* bytes, std::size_t records, std::uint64_t at) {
        for (std::size_t i = 0; i < records; ++i) {
          const std::uint64_t number = at + i + 1;
          const ZoneRecord record = ParseZoneRecord(bytes + i * kZoneRecordSize);
          // A record outside the zone is the star file's damage, which its scan reports.
          if (!zone.band.Holds(record.spd)) continue;
          const std::uint32_t ra = record.ra;
          if (number == first && ra < start)
            mismatch = "its star lies at right ascension " + RaText(ra) +
                       ", before the bin's start " + RaOfBin(bin);
          if (number + 1 == first && ra >= start)
            mismatch = "the star before it lies at right ascension " + RaText(ra) +
                       ", not before the bin's start " + RaOfBin(bin);
        }
        return true;
      });
  if (!read.failure.ok()) return read.failure;
  if (mismatch.empty()) return {};
  return {SearchStatus::DamagedIndex, index.path,
          "The index file " + index.path +
              " is damaged or belongs to another zone: " + FirstRecordText(index, bin, first) +
              ", but in the zone file " + zone.starPath + " " + mismatch + "."};
}

std::string LengthText(const OpenedZone& zone) {
  return std::to_string(zone.size) + " bytes, " + std::to_string(zone.records) +
         (zone.records == 1 ? " record" : " records");
}

}  // namespace

SearchOutcome OutsideItsZone(const OpenedZone& zone, std::uint64_t index,
                             const ZoneRecord& record) {
  char text[160];
  std::snprintf(text, sizeof text,
                ": record %llu lies at declination %+.5f deg, outside the zone's band of %+.1f to "
                "%+.1f deg.",
                static_cast<unsigned long long>(index + 1),
                record.spd / double{kSpdUnitsPerDegree} - 90.0,
                zone.band.low / double{kSpdUnitsPerDegree} - 90.0,
                (zone.band.low + zone.band.span - (zone.zone >= kLastZone ? 1 : 0)) /
                        double{kSpdUnitsPerDegree} -
                    90.0);
  return {SearchStatus::DamagedStarFile, zone.starPath,
          "The zone file " + zone.starPath + " is damaged" + text};
}

SearchOutcome OpenZone(const std::string& catalogRoot, int zone, int bin, OpenedZone& opened,
                       int endBin) {
  opened.zone = zone;
  opened.band = ZoneBandOf(zone);
  opened.starPath = ZoneFilePath(catalogRoot, zone, ".cat");
  const std::string indexPath = ZoneFilePath(catalogRoot, zone, ".acc");
  ReadOnlyFile index;
  if (!opened.stars.Open(opened.starPath))
    return {SearchStatus::CannotOpen, opened.starPath,
            "Cannot open the zone file " + opened.starPath + ": " + opened.stars.error() + "."};
  if (!index.Open(indexPath))
    return {SearchStatus::CannotOpen, indexPath,
            "Cannot open the index file " + indexPath + ": " + index.error() + "."};
  const std::int64_t size = opened.stars.Size();
  if (size < 0)
    return {SearchStatus::CannotRead, opened.starPath,
            "Cannot read the zone file " + opened.starPath + ": " + opened.stars.error() + "."};
  opened.size = static_cast<std::uint64_t>(size);
  opened.records = opened.size / kZoneRecordSize;
  opened.firstRecord = opened.records;
  opened.expectedEnd = opened.records;
  if (opened.size % kZoneRecordSize != 0)
    opened.damage = {SearchStatus::DamagedStarFile, opened.starPath,
                     "The zone file " + opened.starPath + " is damaged: its length (" +
                         LengthText(opened) + ") is not a whole number of 12-byte records."};
  // A bin of 96 or more (24 h and beyond) has no index line and no star: nothing to read.
  if (bin >= kRaBins) return {};

  // The whole index is read at once (96 lines of 30 bytes), and closed again.
  SearchOutcome failure;
  char indexBytes[kAccLineSize * kRaBins];
  const std::optional<std::string_view> read =
      ReadIndexBytes(index, 0, indexBytes, sizeof indexBytes, failure);
  if (!read) return failure;
  index.Close();
  const IndexText text{indexPath, 0, *read};
  const std::optional<IndexLine> line = ParseIndexLine(text, bin, failure);
  if (!line) return failure;
  // The last line tells how many records the star file should hold.
  const std::optional<IndexLine> last =
      bin == kRaBins - 1 ? line : ParseIndexLine(text, kRaBins - 1, failure);
  if (!last) return failure;
  const std::uint64_t promised = last->first - 1 + last->count;
  if (opened.damage.ok() && promised > opened.records)
    opened.damage = {SearchStatus::DamagedStarFile, opened.starPath,
                     "The zone file " + opened.starPath +
                         " is damaged or does not match its index " + indexPath + ": it holds " +
                         LengthText(opened) + ", the index promises " + std::to_string(promised) +
                         " records."};
  // A first record beyond a star file that is itself damaged: nothing of the zone is read, and
  // the damage is the star file's.
  if (line->first - 1 > opened.records && !opened.damage.ok()) return {};
  if (SearchOutcome damage = CheckBinStart(text, bin, line->first, opened); !damage.ok())
    return damage;
  opened.firstRecord = line->first - 1;
  if (endBin > bin && endBin < kRaBins) {
    const std::optional<IndexLine> end = ParseIndexLine(text, endBin, failure);
    if (!end) return failure;
    if (end->first - 1 < opened.firstRecord)
      return {SearchStatus::DamagedIndex, indexPath,
              "The index file " + indexPath + " is damaged: " +
                  FirstRecordText(text, endBin, end->first) + ", before the first record " +
                  std::to_string(line->first) + " of line " + std::to_string(bin + 1) + "."};
    if (end->first - 1 <= opened.records || opened.damage.ok()) {
      if (SearchOutcome damage = CheckBinStart(text, endBin, end->first, opened); !damage.ok())
        return damage;
      opened.expectedEnd = end->first - 1;
    }
  }
  return {};
}

ScanEnd ReadRecordBlocks(const OpenedZone& zone, std::uint64_t begin, std::uint64_t end,
                         const RecordBlockVisit& visit, std::uint64_t failReadAt) {
  const auto buffer = ScanBuffer(begin, end);
  unsigned char* const chunk = buffer.get();
  std::size_t want = kFirstChunkRecords;
  for (std::uint64_t record = begin; record < end;) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(want, end - record));
    want = kChunkRecords;
    const std::uint64_t offset = record * kZoneRecordSize;
    std::string failure;
    const std::size_t got =
        ReadStars(zone, offset, chunk, count * kZoneRecordSize, failReadAt, failure);
    const std::size_t records = got / kZoneRecordSize;
    if (!visit(chunk, records, record)) return {true, {}};
    if (!failure.empty())
      return {false,
              {SearchStatus::CannotRead, zone.starPath,
               "Cannot read the zone file " + zone.starPath + " at byte " +
                   std::to_string(offset + got) + ": " + failure + "."}};
    // The records asked for were all there when the file was opened: it has been cut since.
    if (records < count)
      return {false,
              {SearchStatus::DamagedStarFile, zone.starPath,
               "The zone file " + zone.starPath + " is damaged or was changed while it was read: " +
                   "it ends at byte " + std::to_string(offset + got) + ", but it held " +
                   LengthText(zone) + " when it was opened."}};
    record += records;
  }
  return {};
}

std::optional<std::uint64_t> FirstRecordFrom(const OpenedZone& zone, std::uint64_t lo,
                                             std::uint64_t hi, std::uint32_t ra,
                                             SearchOutcome& outcome) {
  // Probes one record at a time while the range is wide; its last few pages are read at once
  // and searched in memory, which saves most of the reads a cone makes.
  while (hi - lo > kFirstChunkRecords) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    bool before = false;
    const ScanEnd probe = ReadRecordBlocks(
        zone, mid, mid + 1, [&](const unsigned char* bytes, std::size_t records, std::uint64_t) {
          before = records == 1 && ParseZoneRecord(bytes).ra < ra;
          return true;
        });
    if (!probe.failure.ok()) {
      outcome = probe.failure;
      return std::nullopt;
    }
    if (before)
      lo = mid + 1;
    else
      hi = mid;
  }
  std::uint64_t found = hi;
  const ScanEnd read = ReadRecordBlocks(
      zone, lo, hi, [&](const unsigned char* bytes, std::size_t records, std::uint64_t first) {
        std::size_t low = 0, high = records;
        while (low < high) {
          const std::size_t mid = low + (high - low) / 2;
          if (ParseZoneRecord(bytes + mid * kZoneRecordSize).ra < ra)
            low = mid + 1;
          else
            high = mid;
        }
        if (low < records) {
          found = first + low;
          return false;
        }
        return true;
      });
  if (!read.failure.ok()) {
    outcome = read.failure;
    return std::nullopt;
  }
  return found;
}

}  // namespace zarnak

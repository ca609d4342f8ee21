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

std::optional<std::uint64_t> ReadFirstRecord(ReadOnlyFile& index, int bin, SearchOutcome& failure) {
  char line[kAccLineSize];
  const std::uint64_t offset = std::uint64_t{kAccLineSize} * static_cast<std::uint64_t>(bin);
  const std::int64_t got = index.ReadAt(offset, line, sizeof line);
  if (got < 0) {
    failure = {SearchStatus::CannotRead, index.path(),
               "Cannot read the index file " + index.path() + ": " + index.error() + "."};
    return std::nullopt;
  }
  if (got < static_cast<std::int64_t>(kAccFieldOffset + kAccFieldWidth)) {
    failure = {SearchStatus::DamagedIndex, index.path(),
               "The index file " + index.path() + " is damaged: it ends before line " +
                   std::to_string(bin + 1) + " (right ascension " + RaOfBin(bin) + ")."};
    return std::nullopt;
  }
  const std::string_view text(line, static_cast<std::size_t>(got));
  const std::optional<std::uint64_t> n = ParseFirstRecordField(text);
  if (!n || *n < 1) {
    failure = {SearchStatus::DamagedIndex, index.path(),
               "The index file " + index.path() + " is damaged: line " + std::to_string(bin + 1) +
                   " gives no first record number (characters 11 to 17 read \"" +
                   Printable(text.substr(kAccFieldOffset, kAccFieldWidth)) + "\")."};
    return std::nullopt;
  }
  return n;
}

SearchOutcome CheckFirstRecord(ReadOnlyFile& index, int bin, std::uint64_t first,
                               const std::string& starPath, std::uint64_t records) {
  // One past the last record is where the index points for bins after the last star.
  if (first - 1 <= records) return {};
  char line[kAccLineSize] = {};
  index.ReadAt(std::uint64_t{kAccLineSize} * static_cast<std::uint64_t>(bin), line, sizeof line);
  return {SearchStatus::DamagedIndex, index.path(),
          "The index file " + index.path() + " is damaged: line " + std::to_string(bin + 1) +
              " gives first record " + std::to_string(first) + " (characters 6 to 17 read \"" +
              Printable(std::string_view(line + kAccWideFieldOffset,
                                         kAccFieldOffset + kAccFieldWidth - kAccWideFieldOffset)) +
              "\"), beyond the end of the zone file " + starPath + " (" + std::to_string(records) +
              " records)."};
}

SearchOutcome OpenZone(const std::string& catalogRoot, int zone, int bin, OpenedZone& opened,
                       int endBin) {
  opened.zone = zone;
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
  opened.records = static_cast<std::uint64_t>(size) / kZoneRecordSize;
  opened.firstRecord = opened.records;
  opened.expectedEnd = opened.records;
  // A bin of 96 or more (24 h and beyond) has no index line and no star: nothing to read.
  if (bin >= kRaBins) return {};

  SearchOutcome failure;
  const std::optional<std::uint64_t> first = ReadFirstRecord(index, bin, failure);
  if (!first) return failure;
  if (SearchOutcome damage = CheckFirstRecord(index, bin, *first, opened.starPath, opened.records);
      !damage.ok())
    return damage;
  opened.firstRecord = *first - 1;
  opened.expectedEnd = opened.records;
  if (endBin > bin && endBin < kRaBins) {
    SearchOutcome ignored;
    const std::optional<std::uint64_t> end = ReadFirstRecord(index, endBin, ignored);
    if (end && *end - 1 >= opened.firstRecord && *end - 1 <= opened.records)
      opened.expectedEnd = *end - 1;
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
    // A short last record is ignored; the end of the file ends the scan.
    const std::size_t records = got / kZoneRecordSize;
    if (!visit(chunk, records, record)) return {true, {}};
    if (!failure.empty())
      return {false,
              {SearchStatus::CannotRead, zone.starPath,
               "Cannot read the zone file " + zone.starPath + " at byte " +
                   std::to_string(offset + got) + ": " + failure + "."}};
    if (records < count) break;
    record += records;
  }
  return {};
}

std::optional<std::uint64_t> FirstRecordFrom(const OpenedZone& zone, std::uint64_t lo,
                                             std::uint64_t hi, std::uint32_t ra,
                                             SearchOutcome& outcome) {
  while (lo < hi) {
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
  return lo;
}

}  // namespace zarnak

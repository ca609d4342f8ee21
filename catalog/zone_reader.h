// Reading one zone of the catalogue, the steps every search takes: open the zone's star file
// and index, find where a bin's stars begin, find a star by its right ascension, and read runs
// of records a block at a time. The searches (the rectangle, the cones) decide what to keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "catalog/read_only_file.h"
#include "catalog/search_outcome.h"
#include "catalog/zone_files.h"

namespace zarnak {

// Reads line `bin` of an index (30 bytes at 30 * bin), each field whole (see IndexLine). Returns
// nothing on a failure, described in `failure` (CannotRead or DamagedIndex, naming the file and
// the characters of the field at fault).
std::optional<IndexLine> ReadIndexLine(ReadOnlyFile& index, int bin, SearchOutcome& failure);
// The number N (counted from 1) of the first star record of `bin`, from its whole line; nothing,
// with the failure, as ReadIndexLine, and for an N of 0.
std::optional<std::uint64_t> ReadFirstRecord(ReadOnlyFile& index, int bin, SearchOutcome& failure);

// One zone, opened: its star file, the record its scan starts at and the file's whole records.
struct OpenedZone {
  int zone = 0;
  ZoneBand band;  // the south polar distances its records may hold
  std::string starPath;
  ReadOnlyFile stars;
  std::uint64_t size = 0;         // the star file's length in bytes when it was opened
  std::uint64_t firstRecord = 0;  // counted from 0; equal to `records` when there is nothing
  std::uint64_t records = 0;      // whole records in the star file
  // Where the index says the stars of `endBin` end (`records` when it has no such line): only a
  // guess of where the scan will end, for cutting it into runs.
  std::uint64_t expectedEnd = 0;
  // A star file found damaged when it was opened: its length is not whole records, or it holds
  // fewer than its index promises. Its records are read as far as they go; the search reports
  // this after the rows read from it.
  SearchOutcome damage;
};

// Opens the star file and the index of `zone` under `catalogRoot` (for reading only), reads the
// first record of `bin` from the index and checks it against the star file: the bin's first
// star must not lie before the bin's start, nor the star before it at or after it, and a first
// record more than one past the last is damage. The last line of the index tells how many
// records the star file should hold. The index is closed again. A bin of 96 or more has no
// index line and no star: nothing is to be read then. The line of `endBin`, if there is one, is
// checked as that of `bin` and gives `expectedEnd`. A failure names the file and the fault, or
// the system's reason.
SearchOutcome OpenZone(const std::string& catalogRoot, int zone, int bin, OpenedZone& opened,
                       int endBin = kRaBins);

// How a run of records ended when it did not simply reach its end.
struct ScanEnd {
  bool endsZone = false;  // the visit ended the zone's scan there (a star beyond the search)
  // A read failed (CannotRead, at the byte that failed), the file ended before the records it
  // held when opened, or `visit` found damage (DamagedStarFile).
  SearchOutcome failure;
};

// Tests only: the reads of the star files fail at this byte offset, as on a damaged disc
// (the bytes before it are read).
inline constexpr std::uint64_t kNoReadFault = ~std::uint64_t{0};

// Reads records [begin, end) of an opened zone (counted from 0, end at most its `records`) a
// block at a time and hands each block to `visit(bytes, records, index of its first record)`,
// until `visit` returns false (the zone's scan ends there: endsZone), or a read fails or ends
// early: the file has been cut since it was opened (after handing on the whole records read
// before). May run on several threads at once, on the same zone too.
using RecordBlockVisit =
    std::function<bool(const unsigned char* bytes, std::size_t records, std::uint64_t first)>;
ScanEnd ReadRecordBlocks(const OpenedZone& zone, std::uint64_t begin, std::uint64_t end,
                         const RecordBlockVisit& visit, std::uint64_t failReadAt = kNoReadFault);

// The damage of a record outside its zone's band: record `index` (counted from 0) of `zone`.
SearchOutcome OutsideItsZone(const OpenedZone& zone, std::uint64_t index, const ZoneRecord& record);

// The first record in [lo, hi) of a zone whose right ascension is at least `ra`, by bisection
// over the sorted records (each probe reads one record, and the last few hundred are read at
// once); hi when there is none. Nothing, with the failure in `outcome`, when a read fails.
std::optional<std::uint64_t> FirstRecordFrom(const OpenedZone& zone, std::uint64_t lo,
                                             std::uint64_t hi, std::uint32_t ra,
                                             SearchOutcome& outcome);

}  // namespace zarnak

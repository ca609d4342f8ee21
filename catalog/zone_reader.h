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

// Reads the number N (counted from 1) of the first star record of `bin` from its index line
// (30 bytes at 30 * bin). Returns nothing on a failure, described in `failure` (CannotRead or
// DamagedIndex, naming the file).
std::optional<std::uint64_t> ReadFirstRecord(ReadOnlyFile& index, int bin, SearchOutcome& failure);

// Checks the first record `first` (counted from 1) that line `bin` of `index` gives against the
// zone's star file of `records` whole records: more than one past the last is a damaged index.
SearchOutcome CheckFirstRecord(ReadOnlyFile& index, int bin, std::uint64_t first,
                               const std::string& starPath, std::uint64_t records);

// One zone, opened: its star file, the record its scan starts at and the file's whole records.
struct OpenedZone {
  int zone = 0;
  std::string starPath;
  ReadOnlyFile stars;
  std::uint64_t firstRecord = 0;  // counted from 0; equal to `records` when there is nothing
  std::uint64_t records = 0;      // whole records in the star file (a short last one is ignored)
  // Where the index says the stars of `endBin` end (`records` when it has no such line or it
  // does not read): only a guess of where the scan will end, for cutting it into runs.
  std::uint64_t expectedEnd = 0;
};

// Opens the star file and the index of `zone` under `catalogRoot` (for reading only), reads the
// first record of `bin` from the index and checks it against the star file: a first record
// more than one past the last is damage. The index is closed again. A bin of 96 or more has no
// index line and no star: nothing is to be read then. The line of `endBin`, if there is one,
// gives `expectedEnd`. A failure names the file and the system's reason.
SearchOutcome OpenZone(const std::string& catalogRoot, int zone, int bin, OpenedZone& opened,
                       int endBin = kRaBins);

// How a run of records ended when it did not simply reach its end.
struct ScanEnd {
  bool endsZone = false;  // the visit ended the zone's scan there (a star beyond the search)
  SearchOutcome failure;  // a read failed (CannotRead, at the byte that failed)
};

// Tests only: the reads of the star files fail at this byte offset, as on a damaged disc
// (the bytes before it are read).
inline constexpr std::uint64_t kNoReadFault = ~std::uint64_t{0};

// Reads records [begin, end) of an opened zone (counted from 0) a block at a time and hands each
// block to `visit(bytes, records, index of its first record)`, until `visit` returns false (the
// zone's scan ends there: endsZone), the file ends, or a read fails (after handing on the whole
// records read before the failure). May run on several threads at once, on the same zone too.
using RecordBlockVisit =
    std::function<bool(const unsigned char* bytes, std::size_t records, std::uint64_t first)>;
ScanEnd ReadRecordBlocks(const OpenedZone& zone, std::uint64_t begin, std::uint64_t end,
                         const RecordBlockVisit& visit, std::uint64_t failReadAt = kNoReadFault);

// The first record in [lo, hi) of a zone whose right ascension is at least `ra`, by bisection
// over the sorted records (each probe reads one record); hi when there is none. Nothing, with
// the failure in `outcome`, when a probe cannot be read.
std::optional<std::uint64_t> FirstRecordFrom(const OpenedZone& zone, std::uint64_t lo,
                                             std::uint64_t hi, std::uint32_t ra,
                                             SearchOutcome& outcome);

}  // namespace zarnak

// The catalogue search: walks the zones that a sky rectangle touches and lists every star inside
// the rectangle and the magnitude band.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "catalog/query_window.h"
#include "catalog/read_only_file.h"
#include "catalog/row_store.h"
#include "catalog/zone_files.h"

namespace zarnak {

// What the search needs of whoever holds the result list: the list itself, the counter's
// caption, the searching banner, the busy pointer and the beep.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  // One zone has been read: `zoneRows` holds its listed rows, in catalogue order (possibly none).
  // The sink appends them at the end of its list, in one step (RowStore::Append(RowStore&&)
  // takes the blocks over without copying a row). The counter is rewritten right after.
  virtual void ZoneDone(RowStore&& zoneRows) = 0;
  virtual std::size_t RowCount() const = 0;
  virtual void SetCounterCaption(const std::string& caption) = 0;
  virtual void ShowSearchingBanner(bool visible) = 0;
  virtual void SetBusyPointer(bool busy) = 0;
  virtual void Beep() = 0;
};

// "Matching entries: " and the number, plain decimal.
std::string CounterCaption(std::size_t rows);

// How a search ended: one of a closed set of kinds, with the file and, in words for the user,
// what went wrong beside it. The rows listed before an error stay in the list.
enum class SearchStatus {
  Done,          // every zone in the range was read
  CannotOpen,    // a zone file or its index could not be opened (no disc, a wrong folder)
  CannotRead,    // reading a zone file or its index failed, at the byte the message gives
  DamagedIndex,  // an index line is missing, gives no first record, or one beyond the zone file
  OutOfMemory,   // the list cannot grow any further
};

struct SearchOutcome {
  SearchStatus status = SearchStatus::Done;
  std::string file;     // the zone file or index concerned; empty for Done and OutOfMemory
  std::string message;  // what went wrong, naming the file; empty for Done
  bool ok() const { return status == SearchStatus::Done; }
};

// Reads the number N (counted from 1) of the first star record of `bin` from its index line
// (30 bytes at 30 * bin). Returns nothing on a failure, described in `failure` (CannotRead or
// DamagedIndex, naming the file).
std::optional<std::uint64_t> ReadFirstRecord(ReadOnlyFile& index, int bin, SearchOutcome& failure);

// The listing tests as written: double precision on the decoded star, every bound inclusive.
bool IsListedExact(const QueryWindow& query, const StarEntry& star);
// The end of a zone's scan: the star lies beyond the upper right ascension.
inline bool EndsScanExact(const QueryWindow& query, const StarEntry& star) {
  return star.raHours > query.raUpper;
}

// The same decisions as integer thresholds on the record fields, found once per search by
// bisection over the exact double expressions, so that they decide exactly as the tests above.
struct SearchThresholds {
  std::int64_t raMin = 0, raMax = -1;    // listed when raMin <= RA <= raMax
  std::int64_t raEnd = 0;                // the scan ends at the first record with RA >= raEnd
  std::int64_t spdMin = 0, spdMax = -1;  // listed when spdMin <= SPD <= spdMax
  // For each magnitude in tenths: bit 0 set when fainter than faintLimit, bit 1 when brighter
  // than brightLimit. A star is dropped when both magnitudes share one of the bits.
  std::array<std::uint8_t, 1000> magSide{};

  static SearchThresholds For(const QueryWindow& query);

  bool EndsScan(const ZoneRecord& r) const { return r.ra >= raEnd; }
  // Written with & rather than && so that it compiles to straight-line code.
  bool IsListed(const ZoneRecord& r) const {
    const std::int64_t ra = r.ra, spd = r.spd;
    return (ra >= raMin) & (ra <= raMax) & (spd >= spdMin) & (spd <= spdMax) &
           ((magSide[BlueTenths(r.mag)] & magSide[RedTenths(r.mag)]) == 0);
  }
};

// The steps of a search, each usable on its own (a search of other shapes of sky reads zones
// with them too): open a zone, scan runs of its records, hand each zone's rows to the sink.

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
// gives `expectedEnd`.
SearchOutcome OpenZone(const std::string& catalogRoot, int zone, int bin, OpenedZone& opened,
                       int endBin = kRaBins);

// How a run of records ended when it did not simply reach its end.
struct ScanEnd {
  bool endsZone = false;  // a star beyond the upper right ascension: the zone's scan ends there
  SearchOutcome failure;  // a read failed (CannotRead, at the byte that failed)
};

// Tests only: the reads of the star files fail at this byte offset, as on a damaged disc
// (the bytes before it are read).
inline constexpr std::uint64_t kNoReadFault = ~std::uint64_t{0};

// Reads records [begin, end) of an opened zone (counted from 0) a block at a time and hands each
// block to `visit(bytes, records, index of its first record)`, until `visit` returns false (the
// zone's scan ends there: endsZone), the file ends, or a read fails (after handing on the whole
// records read before the failure). May run on several threads at once.
using RecordBlockVisit =
    std::function<bool(const unsigned char* bytes, std::size_t records, std::uint64_t first)>;
ScanEnd ReadRecordBlocks(const OpenedZone& zone, std::uint64_t begin, std::uint64_t end,
                         const RecordBlockVisit& visit, std::uint64_t failReadAt = kNoReadFault);

// Scans records [begin, end) of an opened zone (counted from 0), appending the listed stars to
// `rows` in order. Stops at the first star beyond the upper right ascension, at the end of the
// file, or at a failed read, after listing the stars read before it. May run on several threads
// at once, on the same zone too. Throws std::bad_alloc when `rows` cannot grow.
ScanEnd ScanRecords(const OpenedZone& zone, const SearchThresholds& limits, std::uint64_t begin,
                    std::uint64_t end, RowStore& rows, std::uint64_t failReadAt = kNoReadFault);

// Hands a zone's rows to the sink, then rewrites the counter with the rows in the whole list.
void DeliverZone(ResultSink& sink, RowStore&& zoneRows);

// How a search is carried out; what it lists and in which order never depend on these.
struct SearchOptions {
  static constexpr unsigned kEveryCore = ~0u;
  // Threads scanning beside the calling one; by default one per usable core but the caller's.
  // 0 reads everything on the calling thread.
  unsigned workers = kEveryCore;
  // The largest run of records one thread scans at a time. A zone's first runs are smaller, so
  // that a short scan is spread over the threads too.
  std::uint64_t partRecords = RowStore::kBlockRows;
  std::uint64_t failReadAt = kNoReadFault;  // tests only, see kNoReadFault
};

// The search. Sets the busy pointer and shows the banner, then reads every zone that
// [decLower, decUpper] touches from the index bin of raLower, hands the listed rows of each
// zone to the sink in turn and rewrites the counter after it; then hides the banner, restores
// the pointer and beeps. The zones, and parts of the larger ones, are scanned on several
// threads while the calling thread waits for them and delivers each zone's rows in catalogue
// order; every thread is joined before it returns. It stops at the first zone file that cannot
// be opened or read, or at a damaged index line, and returns that error (no beep then), with
// the rows of the zones before it and of that zone up to the failure listed and counted.
SearchOutcome ReadCatalog(const QueryWindow& query, const std::string& catalogRoot,
                          ResultSink& sink, const SearchOptions& options = {});

}  // namespace zarnak

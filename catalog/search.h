// The catalogue search: walks the zones that a sky rectangle touches and lists every star inside
// the rectangle and the magnitude band, on every core. The one search lists into compact rows
// (the window's list) or into stars that know their place in the catalogue (the command line).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "catalog/listed_star.h"
#include "catalog/query_window.h"
#include "catalog/row_store.h"
#include "catalog/search_outcome.h"
#include "catalog/zone_files.h"
#include "catalog/zone_reader.h"

namespace zarnak {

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

// How a search is carried out; what it lists and in which order never depend on these.
struct SearchOptions {
  static constexpr unsigned kEveryCore = ~0u;
  // Threads scanning beside the calling one; by default one per usable core but the caller's.
  // 0 reads everything on the calling thread.
  unsigned workers = kEveryCore;
  // The largest run of records one thread scans at a time (0: the search's own choice: a row
  // store's block for rows, a batch for stars). A zone's first runs are smaller, so that a
  // short scan is spread over the threads too.
  std::uint64_t partRecords = 0;
  std::uint64_t failReadAt = kNoReadFault;  // tests only, see kNoReadFault
  // Tests only: called once every zone is open, before a record is scanned (a zone file cut
  // while it is read).
  std::function<void()> afterOpen = nullptr;
};

// The search. Reads every zone that [decLower, decUpper] touches from the index bin of raLower
// and hands each zone's listed rows to `deliverZone`, zone after zone in catalogue order, once
// for every zone read (possibly with no row), on the calling thread. The zones, and parts of the
// larger ones, are scanned on several threads while the calling thread waits for them; every
// thread is joined before it returns. It stops at the first zone file that cannot be opened or
// read, or at a damaged index line, and returns that error, after delivering the rows of the
// zones before it and of that zone up to the failure (a zone that cannot be opened is delivered
// with no row). Running out of memory ends it with OutOfMemoryOutcome().
using ZoneRows = std::function<void(RowStore&& zoneRows)>;
SearchOutcome ReadCatalog(const QueryWindow& query, const std::string& catalogRoot,
                          const ZoneRows& deliverZone, const SearchOptions& options = {});

// The delivery that appends every zone's rows to `rows`, taking their blocks over.
inline ZoneRows AppendingTo(RowStore& rows) {
  return [&rows](RowStore&& zoneRows) { rows.Append(std::move(zoneRows)); };
}

// The same search, deciding every star as ReadCatalog does, each listed star with its place in
// the catalogue: handed to `deliver` in catalogue order a batch at a time, with no more than a
// few batches for each thread held at once.
SearchOutcome ReadCatalogStars(const QueryWindow& query, const std::string& catalogRoot,
                               const StarBatch& deliver, const SearchOptions& options = {});

// What turns listed stars into the text of a listing, on the thread that scanned them.
class StarText {
 public:
  virtual ~StarText() = default;
  // Appends the text of `stars`, in catalogue order, to `text`. Called on several threads at once.
  virtual void Append(std::span<const ListedStar> stars, std::string& text) const = 0;
};
// Receives the text of a run of the listing and how many stars it holds, in catalogue order, on
// the calling thread. It may take the text, leaving another string in its place, whose memory
// the runs to come use.
using RunText = std::function<void(std::string& text, std::size_t stars)>;

// The same search again, its stars turned into text by the threads that scan them (`format`),
// each run's text handed to `deliver` in catalogue order, with only a few runs held at once.
SearchOutcome ReadCatalogText(const QueryWindow& query, const std::string& catalogRoot,
                              const StarText& format, const RunText& deliver,
                              const SearchOptions& options = {});

}  // namespace zarnak

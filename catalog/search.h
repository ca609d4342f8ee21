// The catalogue search: walks the zones that a sky rectangle touches and lists every star inside
// the rectangle and the magnitude band.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "catalog/read_only_file.h"
#include "catalog/zone_files.h"

namespace zarnak {

// The search parameters, as the filters dialog leaves them. All 0 until it is first confirmed.
struct QueryWindow {
  double RaLower = 0;      // corner 1, decimal hours
  double RaUpper = 0;      // corner 2, decimal hours
  double DecLower = 0;     // corner 1, decimal degrees, negative south
  double DecUpper = 0;     // corner 2, decimal degrees, negative south
  double FaintLimit = 0;   // faint end of the magnitude band
  double BrightLimit = 0;  // bright end of the magnitude band
};

// What the search needs of whoever holds the result list: a row list, the counter's caption,
// the searching banner, the busy pointer and the beep.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  // Appends rows at the end of the list, in order.
  virtual void AppendRows(const ZoneRecord* records, std::size_t count) = 0;
  virtual std::size_t RowCount() const = 0;
  virtual void SetCounterCaption(const std::string& caption) = 0;
  virtual void ShowSearchingBanner(bool visible) = 0;
  virtual void SetBusyPointer(bool busy) = 0;
  virtual void Beep() = 0;
};

// "Matching entries: " and the number, plain decimal.
std::string CounterCaption(std::size_t rows);

// How a search ended. On an error, `file` names the zone file and `message` says what went
// wrong, in words for the user; the rows listed before it stay in the list.
struct SearchOutcome {
  bool ok = true;
  std::string file;
  std::string message;
};

// Reads the number N of the first star record of `bin` from its index line (30 bytes at
// 30 * bin). Returns nothing on a failure, with `error` set to a message naming the file.
std::optional<std::uint64_t> ReadFirstRecord(ReadOnlyFile& index, int bin, std::string& error);

// The listing tests as written: double precision on the decoded star, every bound inclusive.
bool IsListedExact(const QueryWindow& query, const StarEntry& star);
// The end of a zone's scan: the star lies beyond the upper right ascension.
inline bool EndsScanExact(const QueryWindow& query, const StarEntry& star) {
  return star.RaHours > query.RaUpper;
}

// The same decisions as integer thresholds on the record fields, found once per search by
// bisection over the exact double expressions, so that they decide exactly as the tests above.
struct SearchThresholds {
  std::int64_t raMin = 0, raMax = -1;    // listed when raMin <= RA <= raMax
  std::int64_t raEnd = 0;                // the scan ends at the first record with RA >= raEnd
  std::int64_t spdMin = 0, spdMax = -1;  // listed when spdMin <= SPD <= spdMax
  // For each magnitude in tenths: bit 0 set when fainter than FaintLimit, bit 1 when brighter
  // than BrightLimit. A star is dropped when both magnitudes share one of the bits.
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

// The search. Sets the busy pointer and shows the banner, then reads every zone that
// [DecLower, DecUpper] touches from the index bin of RaLower, appends the listed rows, and
// rewrites the counter after each zone; then hides the banner, restores the pointer and beeps.
// It stops at the first zone file that cannot be opened or read, or at a damaged index line,
// and returns that error (no beep then); the counter still shows the rows listed before it.
SearchOutcome ReadCatalog(const QueryWindow& query, const std::string& catalogRoot,
                          ResultSink& sink);

}  // namespace zarnak

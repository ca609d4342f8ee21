#include "catalog/search.h"

#include <new>
#include <vector>

namespace zarnak {

namespace {

// Smallest u in [0, 2^32] with pred(u) true, for a predicate that is false and then true as u
// grows; 2^32 when it is never true.
template <typename Pred>
std::int64_t FirstTrue(Pred pred) {
  std::int64_t lo = 0, hi = std::int64_t{1} << 32;
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (pred(static_cast<std::uint32_t>(mid)))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// The decoded values, as DecodeZoneRecord computes them.
double RaHoursOf(std::uint32_t ra) {
  return DecodeZoneRecord(ZoneRecord{ra, 0, 0}).RaHours;
}
double DecDegreesOf(std::uint32_t spd) {
  return DecodeZoneRecord(ZoneRecord{0, spd, 0}).DecDegrees;
}

std::string Printable(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  return out;
}

// Star records are read this many at a time.
constexpr std::size_t kChunkRecords = 1 << 14;

}  // namespace

std::string CounterCaption(std::size_t rows) {
  return "Matching entries: " + std::to_string(rows);
}

bool IsListedExact(const QueryWindow& q, const StarEntry& s) {
  return q.RaLower <= s.RaHours && s.RaHours <= q.RaUpper && q.DecLower <= s.DecDegrees &&
         s.DecDegrees <= q.DecUpper && !(s.BlueMag > q.FaintLimit && s.RedMag > q.FaintLimit) &&
         !(s.BlueMag < q.BrightLimit && s.RedMag < q.BrightLimit);
}

SearchThresholds SearchThresholds::For(const QueryWindow& q) {
  // Each decoded value grows (weakly) with its field, so each test is a threshold on the field.
  SearchThresholds t;
  t.raMin = FirstTrue([&](std::uint32_t u) { return RaHoursOf(u) >= q.RaLower; });
  t.raMax = FirstTrue([&](std::uint32_t u) { return !(RaHoursOf(u) <= q.RaUpper); }) - 1;
  t.raEnd = FirstTrue([&](std::uint32_t u) { return RaHoursOf(u) > q.RaUpper; });
  t.spdMin = FirstTrue([&](std::uint32_t u) { return DecDegreesOf(u) >= q.DecLower; });
  t.spdMax = FirstTrue([&](std::uint32_t u) { return !(DecDegreesOf(u) <= q.DecUpper); }) - 1;
  for (std::uint32_t tenths = 0; tenths < 1000; ++tenths) {
    const double mag = DecodeZoneRecord(ZoneRecord{0, 0, tenths}).RedMag;
    t.magSide[tenths] =
        static_cast<std::uint8_t>((mag > q.FaintLimit ? 1 : 0) | (mag < q.BrightLimit ? 2 : 0));
  }
  return t;
}

std::optional<std::uint64_t> ReadFirstRecord(ReadOnlyFile& index, int bin, std::string& error) {
  char line[kAccLineSize];
  const std::uint64_t offset = std::uint64_t{kAccLineSize} * static_cast<std::uint64_t>(bin);
  const std::int64_t got = index.ReadAt(offset, line, sizeof line);
  if (got < 0) {
    error = "Cannot read the index file " + index.path() + ": " + index.error() + ".";
    return std::nullopt;
  }
  if (got < static_cast<std::int64_t>(kAccFieldOffset + kAccFieldWidth)) {
    error = "The index file " + index.path() + " is damaged: it ends before line " +
            std::to_string(bin + 1) + " (right ascension " + std::to_string(bin / 4) + "h " +
            std::to_string(bin % 4 * 15) + "m).";
    return std::nullopt;
  }
  const std::string_view text(line, static_cast<std::size_t>(got));
  const std::optional<std::uint64_t> n = ParseFirstRecordField(text);
  if (!n || *n < 1) {
    error = "The index file " + index.path() + " is damaged: line " + std::to_string(bin + 1) +
            " gives no first record number (characters 11 to 17 read \"" +
            Printable(text.substr(kAccFieldOffset, kAccFieldWidth)) + "\").";
    return std::nullopt;
  }
  return n;
}

SearchOutcome ReadCatalog(const QueryWindow& query, const std::string& catalogRoot,
                          ResultSink& sink) {
  sink.SetBusyPointer(true);
  sink.ShowSearchingBanner(true);

  // Zones outside 0..1725 have no files: a range reaching beyond the poles reads the zones that
  // exist. An upper end of exactly +90 deg (1800) is the last zone, 1725.
  int firstZone = ZoneOfDeclination(query.DecLower);
  int lastZone = ZoneOfDeclination(query.DecUpper);
  if (firstZone < kFirstZone) firstZone = kFirstZone;
  if (lastZone > kLastZone) lastZone = kLastZone;
  // A negative right ascension lies before every star: its bin is the first one.
  int bin = RaBinOf(query.RaLower);
  if (bin < 0) bin = 0;

  const SearchThresholds limits = SearchThresholds::For(query);
  SearchOutcome outcome;
  try {
    std::vector<unsigned char> chunk(kChunkRecords * kZoneRecordSize);
    std::vector<ZoneRecord> listed(kChunkRecords);

    for (int zone = firstZone; zone <= lastZone && outcome.ok; zone += kZoneStep) {
      ReadOnlyFile stars, index;
      const std::string starPath = ZoneFilePath(catalogRoot, zone, ".cat");
      const std::string indexPath = ZoneFilePath(catalogRoot, zone, ".acc");
      if (!stars.Open(starPath)) {
        outcome = {false, starPath,
                   "Cannot open the zone file " + starPath + ": " + stars.error() +
                       ". Is the catalogue in this drive or folder?"};
      } else if (!index.Open(indexPath)) {
        outcome = {false, indexPath,
                   "Cannot open the index file " + indexPath + ": " + index.error() +
                       ". Is the catalogue in this drive or folder?"};
      } else if (bin < kRaBins) {
        // A bin of 96 or more (24 h and beyond) has no index line and no star: nothing to read.
        std::string error;
        const std::optional<std::uint64_t> first = ReadFirstRecord(index, bin, error);
        if (!first) {
          outcome = {false, indexPath, error};
        } else {
          std::uint64_t offset = std::uint64_t{*first - 1} * kZoneRecordSize;
          bool ended = false;
          while (!ended) {
            const std::int64_t got = stars.ReadAt(offset, chunk.data(), chunk.size());
            if (got < 0) {
              outcome = {false, starPath,
                         "Cannot read the zone file " + starPath + " at byte " +
                             std::to_string(offset) + ": " + stars.error() + "."};
              break;
            }
            // A short last record is ignored; the end of the file ends the scan.
            const std::size_t records = static_cast<std::size_t>(got) / kZoneRecordSize;
            if (records < kChunkRecords) ended = true;
            // The tight loop of the whole program: decode, test, and keep the listed records.
            // Every record is copied to the next free place and the place is kept only when
            // the star is listed, so the loop has no branch on the outcome.
            const unsigned char* bytes = chunk.data();
            ZoneRecord* next = listed.data();
            for (std::size_t i = 0; i < records; ++i, bytes += kZoneRecordSize) {
              *next = ParseZoneRecord(bytes);
              if (limits.EndsScan(*next)) {  // never listed: it lies beyond RaUpper
                ended = true;
                break;
              }
              next += limits.IsListed(*next);
            }
            const std::size_t kept = static_cast<std::size_t>(next - listed.data());
            if (kept > 0) sink.AppendRows(listed.data(), kept);
            offset += records * kZoneRecordSize;
          }
        }
      }
      sink.SetCounterCaption(CounterCaption(sink.RowCount()));
    }
  } catch (const std::bad_alloc&) {
    // The list cannot grow any further; what it holds stays, and the counter says how much.
    outcome = {false,
               {},
               "There is not enough memory to list more stars. The stars listed so far stay in "
               "the list."};
    sink.SetCounterCaption(CounterCaption(sink.RowCount()));
  }

  sink.ShowSearchingBanner(false);
  sink.SetBusyPointer(false);
  if (outcome.ok) sink.Beep();
  return outcome;
}

}  // namespace zarnak

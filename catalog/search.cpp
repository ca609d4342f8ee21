#include "catalog/search.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "catalog/zone_scheduler.h"
#include "system/guarded.h"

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
  return DecodeZoneRecord(ZoneRecord{ra, 0, 0}).raHours;
}
double DecDegreesOf(std::uint32_t spd) {
  return DecodeZoneRecord(ZoneRecord{0, spd, 0}).decDegrees;
}

}  // namespace

bool IsListedExact(const QueryWindow& q, const StarEntry& s) {
  return q.raLower <= s.raHours && s.raHours <= q.raUpper && q.decLower <= s.decDegrees &&
         s.decDegrees <= q.decUpper && !(s.blueMag > q.faintLimit && s.redMag > q.faintLimit) &&
         !(s.blueMag < q.brightLimit && s.redMag < q.brightLimit);
}

SearchThresholds SearchThresholds::For(const QueryWindow& q) {
  // Each decoded value grows (weakly) with its field, so each test is a threshold on the field.
  SearchThresholds t;
  t.raMin = FirstTrue([&](std::uint32_t u) { return RaHoursOf(u) >= q.raLower; });
  t.raMax = FirstTrue([&](std::uint32_t u) { return !(RaHoursOf(u) <= q.raUpper); }) - 1;
  t.raEnd = FirstTrue([&](std::uint32_t u) { return RaHoursOf(u) > q.raUpper; });
  t.spdMin = FirstTrue([&](std::uint32_t u) { return DecDegreesOf(u) >= q.decLower; });
  t.spdMax = FirstTrue([&](std::uint32_t u) { return !(DecDegreesOf(u) <= q.decUpper); }) - 1;
  for (std::uint32_t tenths = 0; tenths < 1000; ++tenths) {
    const double mag = DecodeZoneRecord(ZoneRecord{0, 0, tenths}).redMag;
    t.magSide[tenths] =
        static_cast<std::uint8_t>((mag > q.faintLimit ? 1 : 0) | (mag < q.brightLimit ? 2 : 0));
  }
  return t;
}

namespace {

// The tight loop of the whole program: decode, test, and keep the listed records. Every record
// is copied to the next free place and the place is kept only when the star is listed, so the
// loop has no branch on the outcome; whether a record lies outside its zone's band is gathered
// the same way and looked at after the loop. Returns the number kept; `ended` tells whether a
// star beyond raUpper ended the scan, `outside` the first record outside the band (`records`
// when none), before which the scan ended.
std::size_t ScanChunk(const SearchThresholds& thresholds, const ZoneBand& zoneBand,
                      const unsigned char* bytes, std::size_t records, ZoneRecord* listed,
                      bool& ended, std::size_t& outside) {
  // A copy of its own, which the stores into `listed` cannot touch: the thresholds stay in
  // registers through the loop.
  const SearchThresholds limits = thresholds;
  const ZoneBand band = zoneBand;
  const unsigned char* const start = bytes;
  ZoneRecord* next = listed;
  bool anyOutside = false;
  std::size_t i = 0;
  for (; i < records; ++i, bytes += kZoneRecordSize) {
    *next = ParseZoneRecord(bytes);
    anyOutside |= !band.Holds(next->spd);
    if (limits.EndsScan(*next)) {  // never listed: it lies beyond raUpper
      ended = true;
      break;
    }
    next += limits.IsListed(*next);
  }
  outside = records;
  if (!anyOutside) return static_cast<std::size_t>(next - listed);
  // Damage: the records before the first one outside the band, scanned again.
  for (outside = 0; band.Holds(ParseZoneRecord(start + outside * kZoneRecordSize).spd);) ++outside;
  ended = false;
  next = listed;
  for (std::size_t k = 0; k < outside; ++k) {
    *next = ParseZoneRecord(start + k * kZoneRecordSize);
    next += limits.IsListed(*next);
  }
  return static_cast<std::size_t>(next - listed);
}

// What the search lists into, one kind for each caller. Each names what one run of records is
// scanned into (`Part`, on any thread), how it is scanned, and what becomes of the runs, which
// it is handed on the calling thread in catalogue order, and of each zone's end.

// The window's rows: 12 bytes a star, a zone's runs joined without copying a row and handed on
// as one store. Every run may be scanned ahead: the list keeps all of them anyway.
class CompactRows {
 public:
  using Part = RowStore;
  static constexpr std::uint64_t kPartRecords = RowStore::kBlockRows;
  static constexpr bool kBoundedAhead = false;

  explicit CompactRows(const ZoneRows& deliver) : deliver_(deliver) {}

  // A part that can list at most `records` stars takes no more memory than that.
  static Part MakePart(std::uint64_t records) {
    return RowStore(
        static_cast<std::size_t>(std::min<std::uint64_t>(records, RowStore::kBlockRows)));
  }
  static ScanEnd Scan(const OpenedZone& zone, const SearchThresholds& limits, std::uint64_t begin,
                      std::uint64_t end, Part& rows, std::uint64_t failReadAt) {
    const auto buffer = std::make_unique_for_overwrite<ZoneRecord[]>(static_cast<std::size_t>(
        std::clamp<std::uint64_t>(end - begin, 1, std::uint64_t{1} << 14)));
    ZoneRecord* const listed = buffer.get();
    SearchOutcome damage;
    const auto scan = [&](const unsigned char* bytes, std::size_t records, std::uint64_t first) {
      bool ended = false;
      std::size_t outside = records;
      const std::size_t kept = ScanChunk(limits, zone.band, bytes, records, listed, ended, outside);
      if (kept > 0) rows.Append(listed, kept);
      if (outside < records)
        damage = OutsideItsZone(zone, first + outside,
                                ParseZoneRecord(bytes + outside * kZoneRecordSize));
      return !ended && damage.ok();
    };
    ScanEnd stop = ReadRecordBlocks(zone, begin, end, scan, failReadAt);
    rows.ShrinkToFit();
    if (!damage.ok()) stop = {false, damage};
    return stop;
  }
  void TakePart(Part&& part) { zone_.Append(std::move(part)); }
  void EndZone() {
    RowStore rows = std::move(zone_);
    zone_ = RowStore();
    deliver_(std::move(rows));
  }

 private:
  const ZoneRows& deliver_;
  RowStore zone_;
};

// Scans records [begin, end) of a zone and hands each listed star, with its place, to `take`.
// A record outside the zone's band of declination is damage, reported as such.
template <typename Take>
ScanEnd ScanNumbered(const OpenedZone& zone, const SearchThresholds& limits, std::uint64_t begin,
                     std::uint64_t end, std::uint64_t failReadAt, Take&& take) {
  const auto zoneNumber = static_cast<std::uint16_t>(zone.zone);
  SearchOutcome damage;
  const auto visit = [&](const unsigned char* bytes, std::size_t count, std::uint64_t first) {
    for (std::size_t i = 0; i < count; ++i) {
      const ZoneRecord record = ParseZoneRecord(bytes + i * kZoneRecordSize);
      if (!zone.band.Holds(record.spd)) {
        damage = OutsideItsZone(zone, first + i, record);
        return false;
      }
      if (limits.EndsScan(record)) return false;
      if (limits.IsListed(record))
        take(ListedStar{record, static_cast<std::uint32_t>(first + i + 1), zoneNumber, 0, 0});
    }
    return true;
  };
  const ScanEnd stop = ReadRecordBlocks(zone, begin, end, visit, failReadAt);
  if (!damage.ok()) return {false, damage};
  return stop;
}

// Stars that know their place: each run's stars handed on as a batch as soon as its turn
// comes. Runs are of a batch at most and only a few are scanned ahead of the one handed on, so
// that a listing written as it comes holds a few batches, not the sky.
class NumberedStars {
 public:
  using Part = std::vector<ListedStar>;
  static constexpr std::uint64_t kPartRecords = kStarBatch;
  static constexpr bool kBoundedAhead = true;

  explicit NumberedStars(const StarBatch& deliver) : deliver_(deliver) {}

  // Room for every star a run can list, taken when it is scanned, not when it is cut.
  static Part MakePart(std::uint64_t) { return {}; }
  static ScanEnd Scan(const OpenedZone& zone, const SearchThresholds& limits, std::uint64_t begin,
                      std::uint64_t end, Part& stars, std::uint64_t failReadAt) {
    stars.reserve(static_cast<std::size_t>(end - begin));
    return ScanNumbered(zone, limits, begin, end, failReadAt,
                        [&stars](const ListedStar& star) { stars.push_back(star); });
  }
  void TakePart(Part&& part) {
    if (!part.empty()) deliver_(part);
    Part().swap(part);
  }
  void EndZone() {}

 private:
  const StarBatch& deliver_;
};

// The text of the listing itself: each run's stars turned into text by the thread that scanned
// them, a few hundred at a time, and the runs' texts handed on in order. Only a few runs are
// scanned ahead, so that the text held is a few runs', not the listing's.
class FormattedRuns {
 public:
  struct Part {
    std::string text;
    std::size_t stars = 0;
  };
  static constexpr std::uint64_t kPartRecords = std::uint64_t{1} << 14;
  static constexpr bool kBoundedAhead = true;

  FormattedRuns(const StarText& format, const RunText& deliver)
      : format_(format), deliver_(deliver) {}

  static Part MakePart(std::uint64_t) { return {}; }
  ScanEnd Scan(const OpenedZone& zone, const SearchThresholds& limits, std::uint64_t begin,
               std::uint64_t end, Part& part, std::uint64_t failReadAt) const {
    part.text = TakeRoom();
    // The stars are kept in place, a few hundred at a time, for their text.
    constexpr std::size_t kAtOnce = 512;
    std::array<ListedStar, kAtOnce> stars;
    std::size_t count = 0;
    const auto flush = [&] {
      format_.Append(std::span<const ListedStar>(stars.data(), count), part.text);
      part.stars += count;
      count = 0;
    };
    const ScanEnd stop =
        ScanNumbered(zone, limits, begin, end, failReadAt, [&](const ListedStar& s) {
          stars[count++] = s;
          if (count == kAtOnce) flush();
        });
    flush();
    return stop;
  }
  void TakePart(Part&& part) {
    if (part.stars > 0) deliver_(part.text, part.stars);
    GiveRoomBack(std::move(part.text));
  }
  void EndZone() {}

 private:
  // The runs' texts are kept from run to run: the memory of a text that has been written is the
  // next run's, not given back to the system and taken again (a few runs are under way at once).
  std::string TakeRoom() const {
    const std::lock_guard<std::mutex> lock(roomLock_);
    if (room_.empty()) return {};
    std::string text = std::move(room_.back());
    room_.pop_back();
    text.clear();
    return text;
  }
  void GiveRoomBack(std::string&& text) {
    const std::lock_guard<std::mutex> lock(roomLock_);
    if (room_.size() < kRoomKept) room_.push_back(std::move(text));
  }
  static constexpr std::size_t kRoomKept = 128;

  const StarText& format_;
  const RunText& deliver_;
  mutable std::mutex roomLock_;
  mutable std::vector<std::string> room_;
};

// The search of one rectangle, listing into `Collect` (CompactRows, NumberedStars or
// FormattedRuns): the zones it touches opened, cut into runs of records, and scanned by the
// scheduler.
template <typename Collect>
class ZoneSearch {
 public:
  ZoneSearch(const QueryWindow& query, const std::string& root, Collect& collect,
             const SearchOptions& options)
      : query_(query),
        root_(root),
        collect_(collect),
        options_(options),
        limits_(SearchThresholds::For(query)) {}

  SearchOutcome Run() {
    // Zones outside 0..1725 have no files: a range reaching beyond the poles reads the zones
    // that exist. An upper end of exactly +90 deg (1800) is the last zone, 1725.
    const int firstZone = std::max(kFirstZone, ZoneOfDeclination(query_.decLower));
    const int lastZone = std::min(kLastZone, ZoneOfDeclination(query_.decUpper));
    // A negative right ascension lies before every star: its bin is the first one.
    const int bin = std::max(0, RaBinOf(query_.raLower));
    // The index line after the bin of raUpper tells where the scan should end.
    const int endBin = std::clamp(RaBinOf(query_.raUpper) + 1, 0, kRaBins);

    // Every zone is opened first, up to the first that cannot be; the zones before it are
    // scanned and delivered before its error is.
    SearchOutcome openFailure;
    for (int zone = firstZone; zone <= lastZone; zone += kZoneStep) {
      auto opened = std::make_unique<OpenedZone>();
      openFailure = OpenZone(root_, zone, bin, *opened, endBin);
      if (!openFailure.ok()) break;
      zones_.push_back(std::move(opened));
    }
    if (options_.afterOpen) options_.afterOpen();
    std::vector<ZoneSpan> spans;
    for (const auto& z : zones_) spans.push_back({z->firstRecord, z->expectedEnd, z->records});
    // Every core unless told otherwise.
    const unsigned workers = options_.workers != SearchOptions::kEveryCore
                                 ? options_.workers
                                 : ScanWorkers(ExpectedRecords(spans));
    runs_ = CutIntoRuns(spans, workers,
                        options_.partRecords > 0 ? options_.partRecords : Collect::kPartRecords);
    parts_.reserve(runs_.size());
    for (const RecordRun& run : runs_) parts_.push_back(Collect::MakePart(run.end - run.begin));

    ZoneScheduler scheduler(runs_, zones_.size());
    ScanSteps steps;
    steps.scan = [this](std::size_t i) {
      const RecordRun& run = runs_[i];
      return collect_.Scan(*zones_[run.zone], limits_, run.begin, run.end, parts_[i],
                           options_.failReadAt);
    };
    steps.handOn = [this](std::size_t i) { collect_.TakePart(std::move(parts_[i])); };
    // A star file found damaged when it was opened ends the search after its rows.
    steps.endZone = [this](std::size_t zone) {
      collect_.EndZone();
      return zones_[zone]->damage;
    };
    const std::size_t ahead = Collect::kBoundedAhead ? 2 * (std::size_t{workers} + 1) : 0;
    const SearchOutcome failure = scheduler.Run({workers, ahead}, steps);
    if (!failure.ok()) return failure;
    // The zone that could not be opened ends its step as the others do, with nothing listed.
    if (!openFailure.ok()) collect_.EndZone();
    return openFailure;
  }

 private:
  const QueryWindow& query_;
  const std::string& root_;
  Collect& collect_;
  const SearchOptions& options_;
  const SearchThresholds limits_;
  std::vector<std::unique_ptr<OpenedZone>> zones_;
  std::vector<RecordRun> runs_;
  std::vector<typename Collect::Part> parts_;  // what each run is scanned into
};

template <typename Collect, typename... Takes>
SearchOutcome Search(const QueryWindow& query, const std::string& catalogRoot,
                     const SearchOptions& options, const Takes&... takes) {
  // The list cannot grow any further; what was handed on stays.
  return Guarded(
      [&] {
        Collect collect(takes...);
        return ZoneSearch<Collect>(query, catalogRoot, collect, options).Run();
      },
      OutOfMemoryOutcome);
}

}  // namespace

SearchOutcome ReadCatalog(const QueryWindow& query, const std::string& catalogRoot,
                          const ZoneRows& deliverZone, const SearchOptions& options) {
  return Search<CompactRows>(query, catalogRoot, options, deliverZone);
}

SearchOutcome ReadCatalogStars(const QueryWindow& query, const std::string& catalogRoot,
                               const StarBatch& deliver, const SearchOptions& options) {
  return Search<NumberedStars>(query, catalogRoot, options, deliver);
}

SearchOutcome ReadCatalogText(const QueryWindow& query, const std::string& catalogRoot,
                              const StarText& format, const RunText& deliver,
                              const SearchOptions& options) {
  return Search<FormattedRuns>(query, catalogRoot, options, format, deliver);
}

}  // namespace zarnak

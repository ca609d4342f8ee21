#include "catalog/cone_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "catalog/ordered_tasks.h"
#include "catalog/zone_reader.h"
#include "catalog/zone_scheduler.h"
#include "system/guarded.h"

namespace zarnak {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr std::int64_t kRaUnitsPerDay = 24LL * kRaUnitsPerHour;  // 129 600 000
constexpr double kRaUnitsPerDegree = kRaUnitsPerHour / 15.0;     // 360 000
constexpr std::uint32_t kEndOfZone = std::numeric_limits<std::uint32_t>::max();

// The reach of a cone is widened by this much (degrees, about 4 mas) so that rounding in the
// bounds never leaves out a star that the exact distance test keeps.
constexpr double kMargin = 1e-6;

// One right-ascension range of one cone within one zone, with the cone's band of south polar
// distance, for the scan's sweep.
struct Reach {
  std::uint32_t raFrom, raTo;
  std::uint32_t spdMin, spdMax;
  std::uint32_t target;
};

std::uint32_t SpdBound(double declination, bool upper) {
  const double units = (declination + 90.0) * kSpdUnitsPerDegree;
  if (units <= 0) return 0;
  if (units >= 4e9) return kEndOfZone;
  return static_cast<std::uint32_t>(upper ? std::ceil(units) : std::floor(units));
}

// The declination band of a cone, widened by the margin and kept inside the sky.
struct Band {
  double low, high;
};
Band DeclinationBand(const SkyCone& cone) {
  const double r = cone.radiusArcmin / 60.0;
  return {std::max(cone.decDegrees - r - kMargin, -90.0),
          std::min(cone.decDegrees + r + kMargin, 90.0)};
}

int FirstZoneOf(const Band& band) {
  return std::max(ZoneOfDeclination(band.low), kFirstZone);
}
int LastZoneOf(const Band& band) {
  return std::min(ZoneOfDeclination(band.high), kLastZone);
}

// The right-ascension ranges of a cone in RA units, in increasing order: one range, or two on
// either side of 0 h; the whole circle when the cone holds a pole.
std::vector<std::pair<std::uint32_t, std::uint32_t>> RaRanges(const SkyCone& cone) {
  const double r = cone.radiusArcmin / 60.0;
  const Band band = DeclinationBand(cone);
  bool whole = r >= 90.0 || band.high >= 90.0 || band.low <= -90.0;
  double reach = 0;
  if (!whole) {
    const double s =
        std::sin(r * kRadiansPerDegree) / std::cos(cone.decDegrees * kRadiansPerDegree);
    if (s >= 1.0)
      whole = true;
    else
      reach = std::asin(s) / kRadiansPerDegree + kMargin;
  }
  const double centre = cone.raHours * kRaUnitsPerHour;
  const double lo = std::floor(centre - reach * kRaUnitsPerDegree);
  const double hi = std::ceil(centre + reach * kRaUnitsPerDegree);
  if (whole || hi - lo >= static_cast<double>(kRaUnitsPerDay)) return {{0, kEndOfZone}};
  const auto from = static_cast<std::int64_t>(lo), to = static_cast<std::int64_t>(hi);
  if (from < 0)
    return {{0, static_cast<std::uint32_t>(to)},
            {static_cast<std::uint32_t>(from + kRaUnitsPerDay), kEndOfZone}};
  if (to >= kRaUnitsPerDay)
    return {{0, static_cast<std::uint32_t>(to - kRaUnitsPerDay)},
            {static_cast<std::uint32_t>(from), kEndOfZone}};
  return {{static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to)}};
}

int BinOfUnits(std::uint32_t ra) {
  return static_cast<int>(std::min<std::int64_t>(ra / kRaUnitsPerBin, kRaBins - 1));
}

// The stars found so far, handed on a batch at a time.
class Batches {
 public:
  explicit Batches(const StarBatch& deliver) : deliver_(deliver) {}
  void Add(const ListedStar& star) {
    stars_.push_back(star);
    if (stars_.size() >= kStarBatch) Flush();
  }
  void Flush() {
    if (stars_.empty()) return;
    deliver_(stars_);
    stars_.clear();
  }

 private:
  const StarBatch& deliver_;
  std::vector<ListedStar> stars_;
};

StarBatch AppendTo(std::vector<ListedStar>& all) {
  return [&all](std::vector<ListedStar>& stars) {
    if (all.empty())
      all.swap(stars);
    else
      all.insert(all.end(), stars.begin(), stars.end());
  };
}

// Reads one zone for all the cones that reach it: each run of consecutive bins that any of them
// reaches is read once, and each record is tried against the cones whose range holds it.
class ZoneConeScan {
 public:
  ZoneConeScan(const std::vector<SkyCone>& cones, const SearchThresholds& band, Batches& stars,
               ScanCounts& counts)
      : cones_(cones), band_(band), stars_(stars), counts_(counts) {}

  bool Run(const std::string& catalogRoot, int zone, std::vector<Reach>& reaches,
           SearchOutcome& outcome) {
    std::sort(reaches.begin(), reaches.end(),
              [](const Reach& a, const Reach& b) { return a.raFrom < b.raFrom; });
    std::array<bool, kRaBins> reached{};
    for (const Reach& r : reaches)
      for (int bin = BinOfUnits(r.raFrom); bin <= BinOfUnits(r.raTo); ++bin) reached[bin] = true;
    reaches_ = &reaches;
    next_ = 0;
    active_.clear();
    zone_ = static_cast<std::uint16_t>(zone);
    for (int bin = 0; bin < kRaBins;) {
      if (!reached[bin]) {
        ++bin;
        continue;
      }
      int last = bin;
      while (last + 1 < kRaBins && reached[last + 1]) ++last;
      counts_.binsRead += static_cast<std::uint64_t>(last - bin + 1);
      // The ranges of the run: from the lowest start among them to the highest end.
      std::uint32_t from = kEndOfZone, to = 0;
      for (const Reach& r : reaches)
        if (BinOfUnits(r.raFrom) >= bin && BinOfUnits(r.raFrom) <= last) {
          from = std::min(from, r.raFrom);
          to = std::max(to, r.raTo);
        }
      OpenedZone opened;
      outcome = OpenZone(catalogRoot, zone, bin, opened, last + 1);
      if (!outcome.ok()) return false;
      // The records before the lowest start are skipped by bisection, within the run's bins as
      // the index bounds them; the run ends after the highest end, or at the first record of
      // the bin after it.
      const std::optional<std::uint64_t> begin =
          FirstRecordFrom(opened, opened.firstRecord, opened.expectedEnd, from, outcome);
      if (!begin) return false;
      const std::uint64_t binsEnd = last + 1 < kRaBins ? std::uint64_t(last + 1) * kRaUnitsPerBin
                                                       : std::numeric_limits<std::uint64_t>::max();
      end_ = std::min<std::uint64_t>(binsEnd, std::uint64_t{to} + 1);
      // Its last record is found by bisection too, so that no block is read past it.
      std::uint64_t stop = opened.expectedEnd;
      if (end_ <= kEndOfZone) {
        const std::optional<std::uint64_t> after = FirstRecordFrom(
            opened, *begin, opened.expectedEnd, static_cast<std::uint32_t>(end_), outcome);
        if (!after) return false;
        stop = *after;
      }
      const ScanEnd scanned = ReadRecordBlocks(
          opened, *begin, stop,
          [&](const unsigned char* bytes, std::size_t records, std::uint64_t first) {
            return Visit(opened, bytes, records, first + 1);
          });
      if (!scanned.failure.ok() || !damage_.ok()) {
        outcome = !damage_.ok() ? damage_ : scanned.failure;
        return false;
      }
      // A star file found damaged when it was opened ends the search after its stars.
      if (!opened.damage.ok()) {
        outcome = opened.damage;
        return false;
      }
      bin = last + 1;
    }
    return true;
  }

 private:
  // Tries the records of one block, the first of them numbered `number` (from 1).
  bool Visit(const OpenedZone& zone, const unsigned char* bytes, std::size_t count,
             std::uint64_t number) {
    const std::vector<Reach>& reaches = *reaches_;
    for (std::size_t i = 0; i < count; ++i) {
      const ZoneRecord record = ParseZoneRecord(bytes + i * kZoneRecordSize);
      if (!zone.band.Holds(record.spd)) {
        damage_ = OutsideItsZone(zone, number + i - 1, record);
        counts_.recordsRead += i;
        return false;
      }
      if (record.ra >= end_) {
        counts_.recordsRead += i;
        return false;
      }
      while (next_ < reaches.size() && reaches[next_].raFrom <= record.ra)
        active_.push_back(next_++);
      for (std::size_t k = 0; k < active_.size();) {
        const Reach& reach = reaches[active_[k]];
        if (reach.raTo < record.ra) {
          active_[k] = active_.back();
          active_.pop_back();
          continue;
        }
        ++k;
        if (record.spd < reach.spdMin || record.spd > reach.spdMax) continue;
        if (band_.magSide[BlueTenths(record.mag)] & band_.magSide[RedTenths(record.mag)]) continue;
        const double distance = ConeDistanceArcmin(cones_[reach.target], DecodeZoneRecord(record));
        if (distance <= cones_[reach.target].radiusArcmin)
          stars_.Add(
              {record, static_cast<std::uint32_t>(number + i), zone_, reach.target, distance});
      }
    }
    counts_.recordsRead += count;
    return true;
  }

  const std::vector<SkyCone>& cones_;
  const SearchThresholds& band_;
  Batches& stars_;
  ScanCounts& counts_;
  const std::vector<Reach>* reaches_ = nullptr;
  std::size_t next_ = 0;
  std::vector<std::size_t> active_;  // reaches whose range has begun, not yet known to be over
  std::uint64_t end_ = 0;
  std::uint16_t zone_ = 0;
  SearchOutcome damage_;  // a record found outside its zone's band
};

// One pass over the catalogue for all the cones: each zone that any of them reaches is one run
// of the scheduler, scanned whole by one thread for every cone that reaches it, and the stars of
// each are handed on in zone order.
class ConePass {
 public:
  ConePass(const std::vector<SkyCone>& cones, const QueryWindow& band,
           const std::string& catalogRoot, const StarBatch& deliver, ScanCounts& tally,
           const StarSelection& keep)
      : cones_(cones),
        catalogRoot_(catalogRoot),
        deliver_(deliver),
        tally_(tally),
        keep_(keep),
        magnitudes_(SearchThresholds::For(band)),
        byZone_(kLastZone / kZoneStep + 1) {
    // Each cone's ranges, sorted into the zones they touch.
    for (std::uint32_t target = 0; target < cones.size(); ++target) {
      const SkyCone& cone = cones[target];
      const Band dec = DeclinationBand(cone);
      const std::uint32_t spdMin = SpdBound(dec.low, false), spdMax = SpdBound(dec.high, true);
      const auto ranges = RaRanges(cone);
      for (int zone = FirstZoneOf(dec); zone <= LastZoneOf(dec); zone += kZoneStep)
        for (const auto& [from, to] : ranges)
          byZone_[zone / kZoneStep].push_back({from, to, spdMin, spdMax, target});
    }
    for (int zone = kFirstZone; zone <= kLastZone; zone += kZoneStep)
      if (!byZone_[zone / kZoneStep].empty()) zones_.push_back(zone);
    results_.resize(zones_.size());
  }

  SearchOutcome Run() {
    ScanSteps steps;
    steps.scan = [this](std::size_t i) { return ScanZone(i); };
    steps.handOn = [this](std::size_t i) { HandOn(i); };
    // A target list's zones are read on every core, one cone's on the calling thread; only a
    // few zones are scanned ahead of the one handed on, so that their stars wait in memory for
    // a few zones at most.
    const unsigned workers = cones_.size() > 1 ? WorkerThreads() : 0;
    return ZoneScheduler(zones_.size()).Run({workers, std::size_t{workers} + 1}, steps);
  }

 private:
  struct ZoneResult {
    std::vector<ListedStar> stars;
    ScanCounts counts;
  };

  // The stars of zone `i` (of those reached), on any thread: all of them, or the kept ones.
  ScanEnd ScanZone(std::size_t i) {
    ZoneResult& result = results_[i];
    SearchOutcome outcome;
    SelectedStars selected(keep_);
    const StarBatch collect = keep_.Limited() ? StarBatch([&](std::vector<ListedStar>& stars) {
      for (const ListedStar& star : stars) selected.Add(star);
    })
                                              : AppendTo(result.stars);
    Batches batches(collect);
    ZoneConeScan scan(cones_, magnitudes_, batches, result.counts);
    scan.Run(catalogRoot_, zones_[i], byZone_[zones_[i] / kZoneStep], outcome);
    batches.Flush();
    if (keep_.Limited()) {
      result.counts.starsFound = selected.added();
      selected.TakeSorted(result.stars);
    } else {
      result.counts.starsFound = result.stars.size();
    }
    return {false, std::move(outcome)};
  }

  void HandOn(std::size_t i) {
    ZoneResult& result = results_[i];
    ++tally_.zonesOpened;
    tally_.binsRead += result.counts.binsRead;
    tally_.recordsRead += result.counts.recordsRead;
    tally_.starsFound += result.counts.starsFound;
    if (!result.stars.empty()) deliver_(result.stars);
    std::vector<ListedStar>().swap(result.stars);
  }

  const std::vector<SkyCone>& cones_;
  const std::string& catalogRoot_;
  const StarBatch& deliver_;
  ScanCounts& tally_;
  const StarSelection& keep_;
  const SearchThresholds magnitudes_;
  std::vector<std::vector<Reach>> byZone_;  // by zone number / kZoneStep
  std::vector<int> zones_;                  // the zones reached, in order
  std::vector<ZoneResult> results_;         // by zone reached
};

}  // namespace

int ZoneReach::firstBin() const {
  return BinOfUnits(raFrom);
}
int ZoneReach::lastBin() const {
  return BinOfUnits(raTo);
}

double AngularDistanceDegrees(double raHours1, double decDegrees1, double raHours2,
                              double decDegrees2) {
  const double dra = (raHours2 - raHours1) * 15.0 * kRadiansPerDegree;
  const double d1 = decDegrees1 * kRadiansPerDegree, d2 = decDegrees2 * kRadiansPerDegree;
  const double s1 = std::sin(d1), c1 = std::cos(d1), s2 = std::sin(d2), c2 = std::cos(d2);
  const double sdra = std::sin(dra), cdra = std::cos(dra);
  const double x = c2 * sdra, y = c1 * s2 - s1 * c2 * cdra;
  return std::atan2(std::hypot(x, y), s1 * s2 + c1 * c2 * cdra) / kRadiansPerDegree;
}

double ConeDistanceArcmin(const SkyCone& cone, const StarEntry& star) {
  return AngularDistanceDegrees(cone.raHours, cone.decDegrees, star.raHours, star.decDegrees) *
         60.0;
}

std::vector<ZoneReach> ConeReach(const SkyCone& cone) {
  std::vector<ZoneReach> reach;
  const Band band = DeclinationBand(cone);
  const auto ranges = RaRanges(cone);
  for (int zone = FirstZoneOf(band); zone <= LastZoneOf(band); zone += kZoneStep)
    for (const auto& [from, to] : ranges) reach.push_back({zone, from, to});
  return reach;
}

SearchOutcome SearchCones(const std::vector<SkyCone>& cones, const QueryWindow& band,
                          const std::string& catalogRoot, const StarBatch& deliver,
                          ScanCounts* counts) {
  return SearchCones(cones, band, catalogRoot, deliver, counts, StarSelection{});
}

SearchOutcome SearchCones(const std::vector<SkyCone>& cones, const QueryWindow& band,
                          const std::string& catalogRoot, const StarBatch& deliver,
                          ScanCounts* counts, const StarSelection& keep) {
  ScanCounts ignored;
  ScanCounts& tally = counts ? *counts : ignored;
  return Guarded([&] { return ConePass(cones, band, catalogRoot, deliver, tally, keep).Run(); },
                 OutOfMemoryOutcome);
}

SearchOutcome SearchCones(const std::vector<SkyCone>& cones, const QueryWindow& band,
                          const std::string& catalogRoot, std::vector<ListedStar>& stars,
                          ScanCounts* counts) {
  return SearchCones(cones, band, catalogRoot, AppendTo(stars), counts);
}

}  // namespace zarnak

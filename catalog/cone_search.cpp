#include "catalog/cone_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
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

StarBatch AppendTo(std::vector<ListedStar>& all) {
  return [&all](std::vector<ListedStar>& stars) {
    if (all.empty())
      all.swap(stars);
    else
      all.insert(all.end(), stars.begin(), stars.end());
  };
}

// The records of a cone's run of a zone, read in one scan: a piece of a run of consecutive
// reached bins.
struct ConePiece {
  std::size_t segment = 0;
  std::uint64_t begin = 0, end = 0;  // records, counted from 0
  bool lastOfSegment = false;
};

// A run of consecutive bins of a zone that the cones reach, as its opening bounded it.
struct ConeSegment {
  std::uint64_t begin = 0, stop = 0;  // the records that can hold a star of it
  std::uint64_t raEnd = 0;            // no star at or after this right ascension is read
  std::uint64_t bins = 0;
  SearchOutcome damage;  // a star file found damaged when this run of bins was opened
};

// One zone that the cones reach: its reaches sorted by where they begin, the star file opened
// for its first run of bins (every run of bins is opened, and checked, once when the search
// starts; their records are read through this one), and those runs of bins.
struct ConeZone {
  int zone = 0;
  std::vector<Reach>* reaches = nullptr;
  std::unique_ptr<OpenedZone> opened;
  std::vector<ConeSegment> segments;
};

// One run of the scheduler: pieces of one zone read in order, then, for the zone whose run of
// bins could not be opened, that failure.
struct ConeRun {
  std::size_t zone = 0;
  std::vector<ConePiece> pieces;
  std::uint64_t bins = 0;  // the bins first read in this run
  SearchOutcome failure;
};

// Tries the records of one zone's pieces against the cones whose range holds them. Each record
// is tried against the reaches begun at or before it and not yet over, in the order of their
// beginnings, so that a record's targets come in the same order however the zone is cut.
class ZoneConeScan {
 public:
  ZoneConeScan(const std::vector<SkyCone>& cones, const SearchThresholds& band,
               const ConeZone& zone, ScanCounts& counts)
      : cones_(cones), band_(band), zone_(zone), counts_(counts) {}

  template <typename Take>
  SearchOutcome Read(const ConePiece& piece, Take&& take) {
    const ConeSegment& segment = zone_.segments[piece.segment];
    next_ = 0;
    active_.clear();
    end_ = segment.raEnd;
    const OpenedZone& opened = *zone_.opened;
    SearchOutcome damage;
    const ScanEnd scanned =
        ReadRecordBlocks(opened, piece.begin, piece.end,
                         [&](const unsigned char* bytes, std::size_t records, std::uint64_t first) {
                           return Visit(opened, bytes, records, first + 1, damage, take);
                         });
    if (!damage.ok()) return damage;
    if (!scanned.failure.ok()) return scanned.failure;
    // A star file found damaged when it was opened ends the search after its stars.
    if (piece.lastOfSegment) return segment.damage;
    return {};
  }

 private:
  // Tries the records of one block, the first of them numbered `number` (from 1).
  template <typename Take>
  bool Visit(const OpenedZone& zone, const unsigned char* bytes, std::size_t count,
             std::uint64_t number, SearchOutcome& damage, Take& take) {
    const std::vector<Reach>& reaches = *zone_.reaches;
    const auto zoneNumber = static_cast<std::uint16_t>(zone_.zone);
    for (std::size_t i = 0; i < count; ++i) {
      const ZoneRecord record = ParseZoneRecord(bytes + i * kZoneRecordSize);
      if (!zone.band.Holds(record.spd)) {
        damage = OutsideItsZone(zone, number + i - 1, record);
        counts_.recordsRead += i;
        return false;
      }
      if (record.ra >= end_) {
        counts_.recordsRead += i;
        return false;
      }
      while (next_ < reaches.size() && reaches[next_].raFrom <= record.ra)
        active_.push_back(next_++);
      std::size_t kept = 0;
      for (std::size_t k = 0; k < active_.size(); ++k) {
        const Reach& reach = reaches[active_[k]];
        if (reach.raTo < record.ra) continue;
        active_[kept++] = active_[k];
        if (record.spd < reach.spdMin || record.spd > reach.spdMax) continue;
        if (band_.magSide[BlueTenths(record.mag)] & band_.magSide[RedTenths(record.mag)]) continue;
        const double distance = ConeDistanceArcmin(cones_[reach.target], DecodeZoneRecord(record));
        if (distance <= cones_[reach.target].radiusArcmin)
          take(ListedStar{record, static_cast<std::uint32_t>(number + i), zoneNumber, reach.target,
                          distance});
      }
      active_.resize(kept);
    }
    counts_.recordsRead += count;
    return true;
  }

  const std::vector<SkyCone>& cones_;
  const SearchThresholds& band_;
  const ConeZone& zone_;
  ScanCounts& counts_;
  std::size_t next_ = 0;
  std::vector<std::size_t> active_;  // reaches begun, in order, not yet known to be over
  std::uint64_t end_ = 0;
};

// One pass over the catalogue for all the cones. Every zone that any of them reaches is opened
// first, once for each run of consecutive bins they reach in it, up to the first that cannot
// be. Every star is then handed on in bounded pieces: each run of bins is cut into runs of at
// most kConeRunRecords records, scanned by the scheduler on any thread for every cone whose
// range holds them and handed on in catalogue order as they come. What is held at once is the
// stars of the runs scanned ahead, some two a thread, each of at most kConeRunRecords records
// times the most cones that overlap at one place (one, for a single cone). A selection (the
// best stars of each cone) is kept zone by zone: each run keeps its best of each cone, and the
// zone keeps the best of its runs', handed on at its end.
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
  }

  SearchOutcome Run() {
    for (int zone = kFirstZone; zone <= kLastZone; zone += kZoneStep) {
      std::vector<Reach>& reaches = byZone_[zone / kZoneStep];
      if (reaches.empty()) continue;
      if (!OpenConeZone(zone, reaches)) break;
    }
    results_.resize(runs_.size());
    ZoneScheduler scheduler(places_, zones_.size());
    ScanSteps steps;
    steps.scan = [this](std::size_t i) { return ScanRun(i); };
    steps.handOn = [this](std::size_t i) { HandOn(i); };
    steps.endZone = [this](std::size_t) {
      ++tally_.zonesOpened;
      if (keep_.Limited()) {
        std::vector<ListedStar> kept = std::move(zoneKept_);
        zoneKept_ = {};
        KeepBestOfEach(kept);
        if (!kept.empty()) deliver_(kept);
      }
      return SearchOutcome{};
    };
    // A target list's zones are read on every core, one cone's on the calling thread; only a
    // few runs are scanned ahead of the one handed on, so that their stars wait in memory for
    // a few runs at most.
    const unsigned workers = cones_.size() > 1 ? WorkerThreads() : 0;
    return scheduler.Run({workers, 2 * (std::size_t{workers} + 1)}, steps);
  }

 private:
  struct RunResult {
    std::vector<ListedStar> stars;
    ScanCounts counts;
  };

  // Opens the runs of bins of one zone and cuts them into runs of the scheduler. False when one
  // of them could not be opened: the zone then ends in that failure, after the runs of bins
  // before it, and no later zone is read.
  bool OpenConeZone(int zoneNumber, std::vector<Reach>& reaches) {
    std::sort(reaches.begin(), reaches.end(),
              [](const Reach& a, const Reach& b) { return a.raFrom < b.raFrom; });
    std::array<bool, kRaBins> reached{};
    for (const Reach& r : reaches)
      for (int bin = BinOfUnits(r.raFrom); bin <= BinOfUnits(r.raTo); ++bin) reached[bin] = true;
    const std::size_t zoneIndex = zones_.size();
    ConeZone& zone = *zones_.emplace_back(std::make_unique<ConeZone>());
    zone.zone = zoneNumber;
    zone.reaches = &reaches;
    const std::size_t firstRun = runs_.size();
    const auto newRun = [&]() -> ConeRun& {
      runs_.push_back({zoneIndex, {}, 0, {}});
      return runs_.back();
    };
    for (int bin = 0; bin < kRaBins;) {
      if (!reached[bin]) {
        ++bin;
        continue;
      }
      int last = bin;
      while (last + 1 < kRaBins && reached[last + 1]) ++last;
      const auto bins = static_cast<std::uint64_t>(last - bin + 1);
      // The ranges of the run: from the lowest start among them to the highest end.
      std::uint32_t from = kEndOfZone, to = 0;
      for (const Reach& r : reaches)
        if (BinOfUnits(r.raFrom) >= bin && BinOfUnits(r.raFrom) <= last) {
          from = std::min(from, r.raFrom);
          to = std::max(to, r.raTo);
        }
      SearchOutcome failure;
      std::optional<ConeSegment> segment =
          OpenSegment(zoneNumber, bin, last, from, to, zone, failure);
      if (!segment) {
        ConeRun& run = newRun();
        run.bins += bins;
        run.failure = failure;
        Place(firstRun);
        return false;
      }
      segment->bins = bins;
      const std::size_t index = zone.segments.size();
      zone.segments.push_back(*segment);
      // Runs of at most kConeRunRecords records, the last one closing the run of bins (even
      // when it holds no record, for the damage found when opening).
      std::uint64_t begin = segment->begin;
      bool firstPiece = true;
      do {
        const std::uint64_t end = std::min(segment->stop, begin + kConeRunRecords);
        ConeRun& run = newRun();
        if (firstPiece) run.bins += bins;
        firstPiece = false;
        run.pieces.push_back({index, begin, end, end == segment->stop});
        begin = end;
      } while (begin < segment->stop);
      bin = last + 1;
    }
    Place(firstRun);
    return true;
  }

  // Opens zone `zoneNumber` for its bins `bin` to `last`, whose ranges run from `from` to `to`,
  // and bounds the records that can hold their stars; the first run of bins keeps its star file
  // open for the zone.
  std::optional<ConeSegment> OpenSegment(int zoneNumber, int bin, int last, std::uint32_t from,
                                         std::uint32_t to, ConeZone& zone, SearchOutcome& outcome) {
    auto opened = std::make_unique<OpenedZone>();
    outcome = OpenZone(catalogRoot_, zoneNumber, bin, *opened, last + 1);
    if (!outcome.ok()) return std::nullopt;
    // The records before the lowest start are skipped by bisection, within the run's bins as
    // the index bounds them; the run ends after the highest end, or at the first record of
    // the bin after it.
    const std::optional<std::uint64_t> begin =
        FirstRecordFrom(*opened, opened->firstRecord, opened->expectedEnd, from, outcome);
    if (!begin) return std::nullopt;
    ConeSegment segment;
    segment.begin = *begin;
    const std::uint64_t binsEnd = last + 1 < kRaBins ? std::uint64_t(last + 1) * kRaUnitsPerBin
                                                     : std::numeric_limits<std::uint64_t>::max();
    segment.raEnd = std::min<std::uint64_t>(binsEnd, std::uint64_t{to} + 1);
    // Its last record is found by bisection too, so that no block is read past it.
    segment.stop = opened->expectedEnd;
    if (segment.raEnd <= kEndOfZone) {
      const std::optional<std::uint64_t> after = FirstRecordFrom(
          *opened, *begin, opened->expectedEnd, static_cast<std::uint32_t>(segment.raEnd), outcome);
      if (!after) return std::nullopt;
      segment.stop = *after;
    }
    segment.stop = std::max(segment.stop, segment.begin);
    segment.damage = opened->damage;
    if (!zone.opened) zone.opened = std::move(opened);
    return segment;
  }

  // The scheduler's view of the runs of the zone just opened, from `firstRun` on.
  void Place(std::size_t firstRun) {
    for (std::size_t i = firstRun; i < runs_.size(); ++i) places_.push_back({runs_[i].zone, 0, 0});
  }

  // The stars of run `i`, on any thread: all of them, or the best of each cone.
  ScanEnd ScanRun(std::size_t i) {
    const ConeRun& run = runs_[i];
    RunResult& result = results_[i];
    result.counts.binsRead = run.bins;
    if (run.pieces.empty()) return {false, run.failure};
    ZoneConeScan scan(cones_, magnitudes_, *zones_[run.zone], result.counts);
    SearchOutcome outcome;
    for (const ConePiece& piece : run.pieces) {
      outcome = scan.Read(piece, [&](const ListedStar& star) { result.stars.push_back(star); });
      if (!outcome.ok()) break;
    }
    result.counts.starsFound = result.stars.size();
    if (keep_.Limited()) KeepBestOfEach(result.stars);
    if (outcome.ok()) outcome = run.failure;
    return {false, std::move(outcome)};
  }

  // The first perCone stars of each cone in the kept order, cone after cone: the best of the
  // zone are among the runs' best.
  void KeepBestOfEach(std::vector<ListedStar>& stars) const {
    std::sort(stars.begin(), stars.end(), [this](const ListedStar& a, const ListedStar& b) {
      return a.target != b.target ? a.target < b.target : keep_.Precedes(a, b);
    });
    std::size_t kept = 0;
    for (std::size_t k = 0, inCone = 0; k < stars.size(); ++k) {
      inCone = k > 0 && stars[k].target == stars[k - 1].target ? inCone + 1 : 0;
      if (inCone < keep_.perCone) stars[kept++] = stars[k];
    }
    stars.resize(kept);
  }

  void HandOn(std::size_t i) {
    RunResult& result = results_[i];
    tally_.binsRead += result.counts.binsRead;
    tally_.recordsRead += result.counts.recordsRead;
    tally_.starsFound += result.counts.starsFound;
    std::vector<ListedStar> stars = std::move(result.stars);
    result = RunResult{};
    if (keep_.Limited()) {
      zoneKept_.insert(zoneKept_.end(), stars.begin(), stars.end());
    } else if (!stars.empty()) {
      deliver_(stars);
    }
  }

  const std::vector<SkyCone>& cones_;
  const std::string& catalogRoot_;
  const StarBatch& deliver_;
  ScanCounts& tally_;
  const StarSelection& keep_;
  std::vector<ListedStar> zoneKept_;  // the runs' best of the zone being handed on
  const SearchThresholds magnitudes_;
  std::vector<std::vector<Reach>> byZone_;        // by zone number / kZoneStep
  std::vector<std::unique_ptr<ConeZone>> zones_;  // the zones reached, in order
  std::vector<ConeRun> runs_;                     // every zone's, in order
  std::vector<RecordRun> places_;                 // the zone of each run, for the scheduler
  std::vector<RunResult> results_;                // by run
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

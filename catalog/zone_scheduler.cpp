#include "catalog/zone_scheduler.h"

#include <algorithm>

#include "catalog/ordered_tasks.h"
#include "system/guarded.h"

namespace zarnak {

namespace {

// The shortest run of records worth a thread of its own.
constexpr std::uint64_t kSmallestRunRecords = std::uint64_t{1} << 14;
// Records to scan for each thread started: some 2 ms of one core's work, against the fraction
// of a millisecond that starting a thread, its buffers and its rows' memory takes.
constexpr std::uint64_t kRecordsPerThread = std::uint64_t{320} << 10;

// Lowers `value` to `candidate` when that is smaller.
void LowerTo(std::atomic<std::size_t>& value, std::size_t candidate) {
  std::size_t seen = value.load();
  while (candidate < seen && !value.compare_exchange_weak(seen, candidate)) {
  }
}

// How a run ends that runs out of memory.
ScanEnd OutOfMemoryEnd() {
  return {false, OutOfMemoryOutcome()};
}

}  // namespace

std::uint64_t ExpectedRecords(std::span<const ZoneSpan> zones) {
  std::uint64_t expected = 0;
  for (const ZoneSpan& z : zones) expected += z.expectedEnd - z.first;
  return expected;
}

unsigned ScanWorkers(std::uint64_t records) {
  return static_cast<unsigned>(
      std::min<std::uint64_t>(WorkerThreads(), records / kRecordsPerThread));
}

std::vector<RecordRun> CutIntoRuns(std::span<const ZoneSpan> zones, unsigned workers,
                                   std::uint64_t largestRun) {
  const std::uint64_t largest = workers == 0 ? ~std::uint64_t{0} : largestRun;
  const std::uint64_t share = ExpectedRecords(zones) / (2 * (std::uint64_t{workers} + 1));
  const std::uint64_t size = std::min(largest, std::max(kSmallestRunRecords, share));
  std::vector<RecordRun> runs;
  for (std::size_t zone = 0; zone < zones.size(); ++zone) {
    const ZoneSpan& z = zones[zone];
    std::uint64_t begin = z.first;
    do {
      const std::uint64_t step = begin < z.expectedEnd ? size : largest;
      std::uint64_t end = begin + std::min(z.records - begin, step);
      if (begin < z.expectedEnd && end > z.expectedEnd) end = z.expectedEnd;
      runs.push_back({zone, begin, end});
      begin = end;
    } while (begin < z.records);
  }
  return runs;
}

ZoneScheduler::ZoneScheduler(std::span<const RecordRun> runs, std::size_t zones)
    : runs_(runs.size()), zoneCount_(zones), zones_(std::make_unique<ZoneState[]>(zones + 1)) {
  for (std::size_t run = 0; run < runs.size(); ++run) runs_[run].zone = runs[run].zone;
  for (std::size_t zone = 0, run = 0; zone <= zones; ++zone) {
    while (run < runs.size() && runs[run].zone < zone) ++run;
    zones_[zone].firstRun = run;
  }
}

ZoneScheduler::ZoneScheduler(std::size_t zones)
    : runs_(zones), zoneCount_(zones), zones_(std::make_unique<ZoneState[]>(zones + 1)) {
  for (std::size_t zone = 0; zone < zones; ++zone) runs_[zone].zone = zone;
  for (std::size_t zone = 0; zone <= zones; ++zone) zones_[zone].firstRun = zone;
}

ZoneScheduler::~ZoneScheduler() = default;

SearchOutcome ZoneScheduler::Run(const ScanSchedule& schedule, const ScanSteps& steps) {
  steps_ = &steps;
  OrderedTasks tasks(
      runs(), schedule.workers, [this](std::size_t run) { Scan(run); }, schedule.ahead,
      [this](std::size_t run) { return SkipAfter(run); });
  for (std::size_t zone = 0; zone < zoneCount_; ++zone) {
    const SearchOutcome failure = HandOn(zone, tasks);
    if (!failure.ok()) return failure;
  }
  return {};
}

// One run, on whichever thread takes it: not scanned when it lies past its zone's end as far
// as is known.
//
// A failure does not keep the runs of the zones after it from being scanned: until every run of
// its zone before it is scanned, a run before it may still end the zone's scan (one that was
// under way when it failed), and the failure is then never handed on. The search stops
// starting runs once the failure is handed on (OrderedTasks::Stop).
void ZoneScheduler::Scan(std::size_t run) {
  ZoneState& zone = zones_[runs_[run].zone];
  if (zone.end.load() < run) return;
  ScanEnd& end = runs_[run].end;
  end = Guarded([&] { return steps_->scan(run); }, OutOfMemoryEnd);
  if (end.endsZone || !end.failure.ok()) LowerTo(zone.end, run);
}

// Once `run` is done: the end of the runs after it that are not to be scanned, those of its
// zone when the zone's scan ends at it or before. They take no room among the runs scanned
// ahead: a zone's records past the end of a short range of right ascension are cut into many
// runs, which would otherwise hold back the next zone's.
std::size_t ZoneScheduler::SkipAfter(std::size_t run) const {
  const std::size_t zone = runs_[run].zone;
  return zones_[zone].end.load() <= run ? zones_[zone + 1].firstRun : run + 1;
}

// The zone's runs in order, up to the one that ends its scan or fails, then the zone's end.
SearchOutcome ZoneScheduler::HandOn(std::size_t zone, OrderedTasks& tasks) {
  SearchOutcome failure;
  const std::size_t end = zones_[zone + 1].firstRun;
  for (std::size_t run = zones_[zone].firstRun; run < end; ++run) {
    tasks.Wait(run);
    steps_->handOn(run);
    tasks.Release(run);
    const ScanEnd& scanned = runs_[run].end;
    if (!scanned.failure.ok()) {
      failure = scanned.failure;
      break;
    }
    if (scanned.endsZone) break;
  }
  // The rest of the zone's runs are not scanned: the next zone's may start.
  tasks.Release(end - 1);
  if (steps_->endZone) {
    const SearchOutcome atEnd = steps_->endZone(zone);
    if (failure.ok()) failure = atEnd;
  }
  if (!failure.ok()) tasks.Stop();
  return failure;
}

}  // namespace zarnak

// The scan scheduler that every search of the catalogue runs on (the rectangle, the cones): the
// work cut zone by zone into runs, the runs scanned on several threads (OrderedTasks), and their
// results handed on on the calling thread in catalogue order: zone after zone, each zone's runs
// in order up to the one that ends the zone's scan or fails, then the zone's end. A failure ends
// the search once the runs before it are handed on; no run is started after that. Runs past the
// end of their zone's scan are not scanned and take no room among the runs scanned ahead. What
// is handed on, and in which order, never depends on the number of threads.
//
// A search says what a run is and what becomes of it; the scheduler says when and where it is
// scanned and when it is handed on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "catalog/search_outcome.h"
#include "catalog/zone_reader.h"

namespace zarnak {

class OrderedTasks;

// The records a search reads of one zone, counted from 0: from `first` to the end of the star
// file (`records`), the index expecting the scan to end at `expectedEnd`.
struct ZoneSpan {
  std::uint64_t first = 0;
  std::uint64_t expectedEnd = 0;
  std::uint64_t records = 0;
};

// One run of a zone's records, [begin, end), counted from 0.
struct RecordRun {
  std::size_t zone = 0;  // index among the search's zones
  std::uint64_t begin = 0, end = 0;
};

// The records the index says a scan of `zones` will read.
std::uint64_t ExpectedRecords(std::span<const ZoneSpan> zones);

// The threads to scan `records` records with beside the calling one: one per usable core but
// the caller's, and fewer for a short scan, where a thread costs more to start than it gains.
unsigned ScanWorkers(std::uint64_t records);

// Each zone's records from its first one to the end of the file, in runs, zone after zone. Up
// to where the index expects the scan to end, the runs of all zones together make some two for
// each thread, of 16 384 records at least and `largestRun` at most; beyond it (where the scan
// should end at the first record of the first run), runs of `largestRun`. A zone with nothing to
// read has one empty run. With no worker, runs are not bounded by `largestRun`.
std::vector<RecordRun> CutIntoRuns(std::span<const ZoneSpan> zones, unsigned workers,
                                   std::uint64_t largestRun);

// How a scan is carried out; what is handed on never depends on it.
struct ScanSchedule {
  unsigned workers = 0;   // threads scanning beside the calling one (0: all on the calling one)
  std::size_t ahead = 0;  // runs scanned at most past the one last handed on; 0: no bound
};

// What a search does with its runs, numbered from 0 across its zones in catalogue order.
struct ScanSteps {
  // Scans a run, on any thread, several at once; tells how the run ended when not at its end.
  // Running out of memory ends the run with OutOfMemoryOutcome(). It throws nothing else.
  std::function<ScanEnd(std::size_t run)> scan;
  // Hands a scanned run on, on the calling thread, in order. May throw: the search then ends
  // with the exception once every thread is joined.
  std::function<void(std::size_t run)> handOn;
  // Ends a zone, on the calling thread, once its runs are handed on (also after a failure in
  // it): a failure it returns (a star file found damaged when opened) ends the search, unless a
  // run of the zone failed first. None: nothing to do.
  std::function<SearchOutcome(std::size_t zone)> endZone = nullptr;
};

class ZoneScheduler {
 public:
  // The runs of `zones` zones, as cut: each zone has one run at least, the runs in zone order.
  ZoneScheduler(std::span<const RecordRun> runs, std::size_t zones);
  // One run for each of `zones` zones: each zone scanned whole by one thread.
  explicit ZoneScheduler(std::size_t zones);
  ZoneScheduler(const ZoneScheduler&) = delete;
  ZoneScheduler& operator=(const ZoneScheduler&) = delete;
  ~ZoneScheduler();

  // Scans the runs and hands them on, as the file's head says; the first failure, or none. Once.
  SearchOutcome Run(const ScanSchedule& schedule, const ScanSteps& steps);

  std::size_t runs() const { return runs_.size(); }


 private:
  void Scan(std::size_t run);
  std::size_t SkipAfter(std::size_t run) const;
  SearchOutcome HandOn(std::size_t zone, OrderedTasks& tasks);

  static constexpr std::size_t kNone = ~std::size_t{0};
  struct RunState {
    std::size_t zone = 0;
    ScanEnd end;  // how its scan ended
  };
  struct ZoneState {
    std::size_t firstRun = 0;
    // The first run known to end the zone's scan (by its end or a failure): the one handed on
    // last, once every run of the zone before it is scanned.
    std::atomic<std::size_t> end{kNone};
  };
  std::vector<RunState> runs_;
  std::size_t zoneCount_ = 0;
  std::unique_ptr<ZoneState[]> zones_;  // and one more, whose first run is the end of the runs
  const ScanSteps* steps_ = nullptr;
};

}  // namespace zarnak

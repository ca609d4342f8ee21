#include "catalog/zone_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace zarnak {
namespace {

// How the scan of one run ends.
enum class Scan { ToItsEnd, EndsZone, Fails, RunsOutOfMemory };

struct Case {
  const char* name;
  std::vector<std::size_t> runsPerZone;
  std::map<std::size_t, Scan> scans;                // by run; the others scan to their end
  std::map<std::size_t, std::string> zoneFailures;  // by zone: what its end returns
  // The runs handed on of each zone handed on, first to last, zone after zone; each zone's
  // end follows its runs.
  std::vector<std::pair<std::size_t, std::size_t>> handedOn;
  std::string failure;  // the outcome's message; empty when done
};

// The events of `handedOn`: "run N" and "zone N", in order.
std::vector<std::string> Events(const std::vector<std::pair<std::size_t, std::size_t>>& handedOn) {
  std::vector<std::string> events;
  for (std::size_t zone = 0; zone < handedOn.size(); ++zone) {
    for (std::size_t run = handedOn[zone].first; run <= handedOn[zone].second; ++run)
      events.push_back("run " + std::to_string(run));
    events.push_back("zone " + std::to_string(zone));
  }
  return events;
}

SearchOutcome Failure(const std::string& message) {
  return {SearchStatus::DamagedStarFile, "zone.cat", message};
}

struct Observed {
  std::vector<std::string> handedOn;
  SearchOutcome outcome;
  std::vector<int> scans;  // by run: how often it was scanned
};

Observed RunCase(const Case& c, const ScanSchedule& schedule, bool oneRunPerZone) {
  std::vector<RecordRun> runs;
  for (std::size_t zone = 0; zone < c.runsPerZone.size(); ++zone)
    for (std::size_t i = 0; i < c.runsPerZone[zone]; ++i) runs.push_back({zone, i, i + 1});
  Observed seen;
  seen.scans.assign(runs.size(), 0);
  std::mutex lock;

  ScanSteps steps;
  steps.scan = [&](std::size_t run) {
    {
      const std::lock_guard<std::mutex> guard(lock);
      ++seen.scans[run];
    }
    const auto found = c.scans.find(run);
    switch (found == c.scans.end() ? Scan::ToItsEnd : found->second) {
      case Scan::ToItsEnd:
        return ScanEnd{};
      case Scan::EndsZone:
        return ScanEnd{true, {}};
      case Scan::Fails:
        return ScanEnd{false, Failure("run " + std::to_string(run) + " fails")};
      case Scan::RunsOutOfMemory:
        throw std::bad_alloc();
    }
    return ScanEnd{};
  };
  steps.handOn = [&](std::size_t run) { seen.handedOn.push_back("run " + std::to_string(run)); };
  steps.endZone = [&](std::size_t zone) {
    seen.handedOn.push_back("zone " + std::to_string(zone));
    const auto found = c.zoneFailures.find(zone);
    return found == c.zoneFailures.end() ? SearchOutcome{} : Failure(found->second);
  };
  if (oneRunPerZone) {
    ZoneScheduler scheduler(c.runsPerZone.size());
    seen.outcome = scheduler.Run(schedule, steps);
  } else {
    ZoneScheduler scheduler(runs, c.runsPerZone.size());
    seen.outcome = scheduler.Run(schedule, steps);
  }
  return seen;
}

// Whatever the number of threads and of runs scanned ahead: each zone's runs are handed on in
// order up to the one that ends its scan or fails, then the zone's end; a failure (of a run, or
// of a zone's end when none of its runs failed) ends the search there. Each run is scanned at
// most once, and on the calling thread alone nothing is scanned that is not handed on.
TEST(ZoneScheduler, HandsOnEachZonesRunsInOrderUpToTheZonesEndOrAFailure) {
  const std::vector<std::size_t> zones = {2, 3, 1, 4};  // runs 0-1, 2-4, 5, 6-9
  const Case cases[] = {
      {"every run to its end", zones, {}, {}, {{0, 1}, {2, 4}, {5, 5}, {6, 9}}, ""},
      {"a run ends its zone's scan",
       zones,
       {{3, Scan::EndsZone}},
       {},
       {{0, 1}, {2, 3}, {5, 5}, {6, 9}},
       ""},
      {"the first run of a zone of many ends its scan",
       {40, 40},
       {{0, Scan::EndsZone}, {7, Scan::Fails}},
       {},
       {{0, 0}, {40, 79}},
       ""},
      {"a failure ends the search after its run",
       zones,
       {{3, Scan::Fails}, {9, Scan::EndsZone}},
       {},
       {{0, 1}, {2, 3}},
       "run 3 fails"},
      {"running out of memory is a failure",
       zones,
       {{5, Scan::RunsOutOfMemory}},
       {},
       {{0, 1}, {2, 4}, {5, 5}},
       OutOfMemoryOutcome().message},
      {"a zone's end fails",
       zones,
       {},
       {{1, "zone 1 is damaged"}},
       {{0, 1}, {2, 4}},
       "zone 1 is damaged"},
      {"a run's failure comes before its zone's",
       zones,
       {{2, Scan::Fails}},
       {{1, "zone 1 is damaged"}},
       {{0, 1}, {2, 2}},
       "run 2 fails"},
      {"a run past its zone's end does not fail the search",
       zones,
       {{2, Scan::EndsZone}, {4, Scan::Fails}},
       {},
       {{0, 1}, {2, 2}, {5, 5}, {6, 9}},
       ""},
      {"one run a zone",
       {1, 1, 1, 1},
       {{2, Scan::Fails}},
       {},
       {{0, 0}, {1, 1}, {2, 2}},
       "run 2 fails"},
      {"no zone", {}, {}, {}, {}, ""},
  };
  for (const Case& c : cases)
    for (const unsigned workers : {0u, 1u, 4u, 16u})
      for (const std::size_t ahead : {std::size_t{0}, std::size_t{1}, std::size_t{3}})
        for (const bool oneRunPerZone : {false, true}) {
          if (oneRunPerZone && std::any_of(c.runsPerZone.begin(), c.runsPerZone.end(),
                                           [](std::size_t n) { return n != 1; }))
            continue;
          SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers) + ", ahead " +
                       std::to_string(ahead) + (oneRunPerZone ? ", one run a zone" : ""));
          const Observed seen = RunCase(c, {workers, ahead}, oneRunPerZone);
          EXPECT_EQ(seen.handedOn, Events(c.handedOn));
          EXPECT_EQ(seen.outcome.ok(), c.failure.empty());
          EXPECT_EQ(seen.outcome.message, c.failure);
          std::vector<std::string> scanned;
          for (std::size_t run = 0; run < seen.scans.size(); ++run) {
            EXPECT_LE(seen.scans[run], 1) << run;
            if (seen.scans[run] == 1) scanned.push_back("run " + std::to_string(run));
          }
          // A run handed on was scanned.
          for (const std::string& event : seen.handedOn) {
            if (event.rfind("run ", 0) == 0) {
              EXPECT_NE(std::find(scanned.begin(), scanned.end(), event), scanned.end()) << event;
            }
          }
          if (workers == 0) {
            std::vector<std::string> handedRuns;
            for (const std::string& event : seen.handedOn)
              if (event.rfind("run ", 0) == 0) handedRuns.push_back(event);
            EXPECT_EQ(scanned, handedRuns);
          }
        }
}

// A run past the end of its zone's scan that fails before the run that ends the scan is done:
// the failure is never handed on, and the zones after it are scanned and handed on.
TEST(ZoneScheduler, AFailurePastTheZonesEndLeavesTheZonesAfterItScanned) {
  // Zone 0: runs 0 to 2, the first ending its scan once run 2 has failed. Zone 1: run 3.
  const std::vector<RecordRun> runs = {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {1, 0, 1}};
  std::mutex lock;
  std::condition_variable failed;
  bool runTwoFailed = false;
  std::vector<int> scans(runs.size());
  std::vector<std::string> handedOn;
  ScanSteps steps;
  steps.scan = [&](std::size_t run) {
    std::unique_lock<std::mutex> guard(lock);
    ++scans[run];
    if (run == 2) {
      runTwoFailed = true;
      failed.notify_all();
      return ScanEnd{false, Failure("run 2 fails")};
    }
    if (run == 0) {
      failed.wait_for(guard, std::chrono::seconds(10), [&] { return runTwoFailed; });
      return ScanEnd{true, {}};
    }
    return ScanEnd{};
  };
  steps.handOn = [&](std::size_t run) { handedOn.push_back("run " + std::to_string(run)); };
  ZoneScheduler scheduler(runs, 2);
  const SearchOutcome outcome = scheduler.Run({4, 0}, steps);
  EXPECT_TRUE(runTwoFailed);
  EXPECT_TRUE(outcome.ok()) << outcome.message;
  EXPECT_EQ(handedOn, (std::vector<std::string>{"run 0", "run 3"}));
  EXPECT_EQ(scans[3], 1);
}

// The runs of a scan: some two for each thread up to where the index expects the scan to end,
// of 16 384 records at least and the largest run at most, cut at the expected end; runs of the
// largest size beyond it; one empty run for a zone with nothing to read; and with no worker,
// runs unbounded by the largest size.
TEST(CutIntoRuns, CutsEachZoneIntoRunsForTheThreads) {
  struct CutCase {
    const char* name;
    std::vector<ZoneSpan> zones;
    unsigned workers;
    std::uint64_t largest;
    std::vector<std::vector<std::uint64_t>> runs;  // {zone, begin, end}
  };
  const CutCase cases[] = {
      {"no worker: halves of the expected records",
       {{0, 100'000, 100'000}},
       0,
       1'000,
       {{0, 0, 50'000}, {0, 50'000, 100'000}}},
      {"a share of the expected records for each thread, then the largest runs",
       {{0, 100'000, 130'000}},
       1,
       30'000,
       {{0, 0, 25'000},
        {0, 25'000, 50'000},
        {0, 50'000, 75'000},
        {0, 75'000, 100'000},
        {0, 100'000, 130'000}}},
      {"runs of 16 384 at least, cut at the expected end; an empty zone",
       {{0, 40'000, 50'000}, {10, 10, 10}},
       3,
       20'000,
       {{0, 0, 16'384},
        {0, 16'384, 32'768},
        {0, 32'768, 40'000},
        {0, 40'000, 50'000},
        {1, 10, 10}}},
      {"the largest run below 16 384",
       {{5, 20, 40}},
       2,
       8,
       {{0, 5, 13}, {0, 13, 20}, {0, 20, 28}, {0, 28, 36}, {0, 36, 40}}},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::uint64_t>> runs;
    for (const RecordRun& run : CutIntoRuns(c.zones, c.workers, c.largest))
      runs.push_back({run.zone, run.begin, run.end});
    EXPECT_EQ(runs, c.runs);
  }
}

}  // namespace
}  // namespace zarnak

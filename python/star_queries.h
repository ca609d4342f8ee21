// What the Python package asks of the catalogue: the catalogue opened and checked once, then
// boxes, cones and cross-matches over the core's searches (catalog/search.h, cone_search.h),
// their stars put into columns (python/star_columns.h), and the same searches a zone at a time
// for a pass that must not hold the sky. No Python here: the module (python/module.cpp) turns
// the columns into numpy arrays and the outcomes into exceptions.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalog/cone_search.h"
#include "catalog/listed_star.h"
#include "catalog/query_window.h"
#include "catalog/search.h"
#include "catalog/search_outcome.h"
#include "catalog/sort_key.h"
#include "catalog/zone_files.h"
#include "python/array_memory.h"
#include "python/star_columns.h"

namespace zarnak::python {

// A search that did not end in Done, as an exception, for the module to turn into CatalogError.
struct SearchFailed {
  SearchOutcome outcome;
};

// The catalogue folder, every zone's star file and index opened and checked once (as a search
// opens them, and every line of every index read whole), and what the indexes say.
class OpenedCatalog {
 public:
  struct Zone {
    int zone = 0;
    std::uint64_t records = 0;                        // whole records in the star file
    std::array<std::uint64_t, kRaBins> binRecords{};  // each index line's count
  };

  // Throws SearchFailed, with the command line's message naming the file and the fault.
  explicit OpenedCatalog(std::string root);

  const std::string& root() const { return root_; }
  std::uint64_t stars() const { return stars_; }
  const std::vector<Zone>& zones() const { return zones_; }
  // The records the index gives for bins [firstBin, lastBin] of the zones from `firstZone` to
  // `lastZone`: what a search of them may list at most, if the index holds true.
  std::uint64_t RecordsIn(int firstZone, int lastZone, int firstBin, int lastBin) const;

 private:
  std::string root_;
  std::uint64_t stars_ = 0;
  std::vector<Zone> zones_;
};

// A magnitude band: a star is dropped when both magnitudes are fainter than `faint`, or both
// brighter than `bright`; the infinities leave an end open.
struct Band {
  double faint = std::numeric_limits<double>::infinity();
  double bright = -std::numeric_limits<double>::infinity();
};

// A box of right ascension and declination in degrees, every bound included. ra1 > ra2 runs
// through 0 h: from ra1 to 360 and from 0 to ra2.
struct BoxQuery {
  double ra1 = 0, ra2 = 0, dec1 = 0, dec2 = 0;
  Band band;
};

// A cone: its centre in degrees, its radius in arcminutes, (0, 10800].
struct ConeQuery {
  double ra = 0, dec = 0, radiusArcmin = 0;
  Band band;
};

// The order of the rows and how many to keep, as zarnak-query's --sort and --limit: ascending,
// ties in catalogue order, the first `limit` rows after sorting (0 keeps every row).
struct RowOrder {
  SortKey sort = SortKey::Catalog;
  std::size_t limit = 0;
};

// Called before each batch of stars is put into columns, on the thread that asked for the
// search; it may throw to end the search there (Ctrl+C), which the search lets through once its
// threads are joined.
using Poll = std::function<void()>;

// The query windows of a box, in catalogue order: the box itself, or, for one that runs through
// 0 h, the two parts of each zone (from 0 h, then up to 24 h), each window's declinations kept to
// its zone so that it reads that zone alone and lists there exactly the stars of the box.
std::vector<QueryWindow> BoxWindows(const BoxQuery& box);

// The searches, their stars handed to `deliver` in catalogue order. They return what the core's
// search returns.
SearchOutcome SearchBox(const OpenedCatalog& catalog, const BoxQuery& box,
                        const StarBatch& deliver);
SearchOutcome SearchCone(const OpenedCatalog& catalog, const ConeQuery& cone,
                         const StarBatch& deliver);

// The records the index gives for the bins a box or a cone reads, in one zone or in all: what
// it may list at most, if the index holds true.
inline constexpr int kEveryZone = -1;
std::uint64_t PromisedRecords(const OpenedCatalog& catalog, const BoxQuery& box,
                              int zone = kEveryZone);
std::uint64_t PromisedRecords(const OpenedCatalog& catalog, const ConeQuery& cone,
                              int zone = kEveryZone);

// A box or a cone into `columns`, in `order`. Throws SearchFailed when the search does not end
// in Done (whatever was listed is dropped with the columns) and whatever `poll` throws.
void ListBox(const OpenedCatalog& catalog, const BoxQuery& box, const RowOrder& order,
             StarColumns& columns, const Poll& poll);
void ListCone(const OpenedCatalog& catalog, const ConeQuery& cone, const RowOrder& order,
              StarColumns& columns, const Poll& poll);

// Every star within `radiusArcmin` of each target (degrees), or with `nearest` the nearest of
// each target that has one, into `columns` (with their distance), grouped by target in the
// targets' order and within a target in catalogue order (nearest: one row); `targets` gets the
// target of each row. Throws as ListBox.
struct MatchQuery {
  const double* ra = nullptr;
  const double* dec = nullptr;
  std::size_t count = 0;
  double radiusArcmin = 0;
  Band band;
  bool nearest = false;
};
// The target of each row of a match, in memory for numpy to own.
class TargetIndexes {
 public:
  // Room for `rows` indexes, not set. Throws std::bad_alloc.
  void Allocate(std::size_t rows) {
    memory_.Reserve(rows * sizeof(std::int64_t), 0);
    rows_ = rows;
  }
  std::int64_t* data() const { return reinterpret_cast<std::int64_t*>(memory_.data()); }
  std::size_t size() const { return rows_; }
  ArrayMemory::Taken Release() { return memory_.Take(); }

 private:
  ArrayMemory memory_;
  std::size_t rows_ = 0;
};
void ListMatch(const OpenedCatalog& catalog, const MatchQuery& match, StarColumns& columns,
               TargetIndexes& targets, const Poll& poll);

// A search run on a thread of its own, its stars put into columns a zone at a time, of which
// the reader takes one after the other: at most the zone being read and the one waiting are
// held.
class ZoneStream {
 public:
  using Search = std::function<SearchOutcome(const StarBatch&)>;
  // What a zone may list at most (PromisedRecords): the room its columns take at once.
  using Promised = std::function<std::uint64_t(int zone)>;
  ZoneStream(std::string root, Search search, Promised promised, ColumnLayout layout,
             bool distance);
  ~ZoneStream();
  ZoneStream(const ZoneStream&) = delete;
  ZoneStream& operator=(const ZoneStream&) = delete;

  // The columns of the next zone that has stars, or nullptr after the last. `poll` is called
  // every 50 ms while it waits, and what it throws ends the stream. A search that fails throws
  // SearchFailed after the zones before the failure; a zone it had begun is dropped.
  std::unique_ptr<StarColumns> Next(const Poll& poll);
  // Ends the search (if it is still running) and joins its thread.
  void Close();

 private:
  void Run();
  void Deliver(std::vector<ListedStar>& stars);
  void Publish();

  const std::string root_;
  const Search search_;
  const Promised promised_;
  const ColumnLayout layout_;
  const bool distance_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<StarColumns>> ready_;  // zones the reader has not taken
  std::unique_ptr<StarColumns> filling_;            // the zone being listed, on the thread
  int fillingZone_ = -1;
  bool finished_ = false;  // the search has returned
  bool closed_ = false;    // the reader wants no more
  SearchOutcome outcome_;
  std::exception_ptr thrown_;  // what the search threw, other than the stream's own stop
  std::thread thread_;
};

}  // namespace zarnak::python

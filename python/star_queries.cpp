#include "python/star_queries.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <utility>

#include "catalog/ordered_tasks.h"
#include "catalog/read_only_file.h"
#include "catalog/zone_reader.h"
#include "python/column_filler.h"

namespace zarnak::python {

namespace {

// Thrown out of a delivery once a listing in catalogue order has all the rows it keeps: the
// search ends there.
struct Enough {};
// Thrown out of a stream's delivery once its reader is gone.
struct StreamClosed {};

// Reserved at once when the index promises more: a large listing then grows in no steps at all.
constexpr std::uint64_t kReservedAtOnce = std::uint64_t{1} << 16;
// A listing of more rows than this is put into its columns by threads of its own.
constexpr std::uint64_t kFilledByThreads = std::uint64_t{1} << 18;
// One for each of the search's own threads: it reads in a fraction of the time the rows take
// to be put (most of which goes to the system's zeroing of the arrays' fresh pages).
unsigned FillThreads() {
  return std::clamp(WorkerThreads(), 1u, 12u);
}

QueryWindow BandWindow(const Band& band) {
  QueryWindow window;
  window.faintLimit = band.faint;
  window.brightLimit = band.bright;
  return window;
}

SkyCone ConeOf(double raDegrees, double decDegrees, double radiusArcmin) {
  return {raDegrees / 15.0, decDegrees, radiusArcmin};
}

// The stars a search delivers, into `columns` in `order`: in catalogue order as they come (and
// the search ended once `limit` are there), or kept sorted, no more than `limit` of them.
void List(const std::function<SearchOutcome(const StarBatch&)>& search, const RowOrder& order,
          std::uint64_t promised, StarColumns& columns, const Poll& poll) {
  const std::size_t limit = order.limit > 0 ? order.limit : StarSelection::kAll;
  if (order.sort == SortKey::Catalog) {
    const std::uint64_t expected = std::min<std::uint64_t>(promised, limit);
    if (expected > kReservedAtOnce) columns.Reserve(expected);
    ColumnFiller filler(columns, expected > kFilledByThreads ? FillThreads() : 0);
    bool enough = false;
    SearchOutcome outcome;
    try {
      outcome = search([&](std::vector<ListedStar>& stars) {
        poll();
        filler.Add(stars, limit - filler.size());
        if (filler.size() == limit) throw Enough{};
      });
    } catch (const Enough&) {
      enough = true;
    }
    if (!enough && !outcome.ok()) throw SearchFailed{outcome};
    filler.Finish();
    return;
  }
  StarSelection keep;
  keep.perCone = limit;
  keep.before = [key = order.sort](const ListedStar& a, const ListedStar& b) {
    return SortValue(a, key) < SortValue(b, key);
  };
  SelectedStars selected(keep);
  const SearchOutcome outcome = search([&](std::vector<ListedStar>& stars) {
    poll();
    for (const ListedStar& star : stars) selected.Add(star);
  });
  if (!outcome.ok()) throw SearchFailed{outcome};
  std::vector<ListedStar> rows;
  selected.TakeSorted(rows);
  columns.Append(rows);
}

}  // namespace

OpenedCatalog::OpenedCatalog(std::string root) : root_(std::move(root)) {
  for (int zone = kFirstZone; zone <= kLastZone; zone += kZoneStep) {
    OpenedZone opened;
    const SearchOutcome outcome = OpenZone(root_, zone, 0, opened);
    if (!outcome.ok()) throw SearchFailed{outcome};
    if (!opened.damage.ok()) throw SearchFailed{opened.damage};
    // Every line of the index, each field read whole, as a search would find them.
    ReadOnlyFile index;
    const std::string indexPath = ZoneFilePath(root_, zone, ".acc");
    if (!index.Open(indexPath))
      throw SearchFailed{{SearchStatus::CannotOpen, indexPath,
                          "Cannot open the index file " + indexPath + ": " + index.error() + "."}};
    Zone& z = zones_.emplace_back();
    z.zone = zone;
    z.records = opened.records;
    for (int bin = 0; bin < kRaBins; ++bin) {
      SearchOutcome failure;
      const std::optional<IndexLine> line = ReadIndexLine(index, bin, failure);
      if (!line) throw SearchFailed{failure};
      z.binRecords[static_cast<std::size_t>(bin)] = line->count;
    }
    stars_ += z.records;
  }
}

std::uint64_t OpenedCatalog::RecordsIn(int firstZone, int lastZone, int firstBin,
                                       int lastBin) const {
  std::uint64_t records = 0;
  firstBin = std::clamp(firstBin, 0, kRaBins - 1);
  lastBin = std::clamp(lastBin, 0, kRaBins - 1);
  for (const Zone& z : zones_) {
    if (z.zone < firstZone || z.zone > lastZone) continue;
    for (int bin = firstBin; bin <= lastBin; ++bin)
      records += z.binRecords[static_cast<std::size_t>(bin)];
  }
  return records;
}

std::vector<QueryWindow> BoxWindows(const BoxQuery& box) {
  const auto window = [&box](double raLower, double raUpper, double decLower, double decUpper) {
    QueryWindow w = BandWindow(box.band);
    w.raLower = raLower;
    w.raUpper = raUpper;
    w.decLower = decLower;
    w.decUpper = decUpper;
    return w;
  };
  if (box.ra1 <= box.ra2) return {window(box.ra1 / 15.0, box.ra2 / 15.0, box.dec1, box.dec2)};
  // A zone's records lie at declinations from its lower bound (exactly zone / 10 - 90 deg) up
  // to a step of the record's field (1/360 000 deg) below the next zone's; the last zone's
  // reach the pole. Kept to [low, next - 1e-9], a window reads that zone alone and decides each
  // of its records as the whole box would.
  std::vector<QueryWindow> windows;
  const int first = std::max(kFirstZone, ZoneOfDeclination(box.dec1));
  const int last = std::min(kLastZone, ZoneOfDeclination(box.dec2));
  for (int zone = first; zone <= last; zone += kZoneStep) {
    const double low = zone / 10.0 - 90.0;
    const double high = zone == kLastZone ? 90.0 : low + kZoneStep / 10.0 - 1e-9;
    const double decLower = std::max(box.dec1, low), decUpper = std::min(box.dec2, high);
    if (decLower > decUpper) continue;
    windows.push_back(window(0, box.ra2 / 15.0, decLower, decUpper));
    windows.push_back(window(box.ra1 / 15.0, 24.0, decLower, decUpper));
  }
  return windows;
}

SearchOutcome SearchBox(const OpenedCatalog& catalog, const BoxQuery& box,
                        const StarBatch& deliver) {
  for (const QueryWindow& window : BoxWindows(box)) {
    const SearchOutcome outcome = ReadCatalogStars(window, catalog.root(), deliver);
    if (!outcome.ok()) return outcome;
  }
  return {};
}

SearchOutcome SearchCone(const OpenedCatalog& catalog, const ConeQuery& cone,
                         const StarBatch& deliver) {
  return SearchCones({ConeOf(cone.ra, cone.dec, cone.radiusArcmin)}, BandWindow(cone.band),
                     catalog.root(), deliver);
}

std::uint64_t PromisedRecords(const OpenedCatalog& catalog, const BoxQuery& box, int zone) {
  std::uint64_t promised = 0;
  for (const QueryWindow& w : BoxWindows(box)) {
    const int first = std::max(kFirstZone, ZoneOfDeclination(w.decLower));
    const int last = std::min(kLastZone, ZoneOfDeclination(w.decUpper));
    promised += catalog.RecordsIn(zone == kEveryZone ? first : std::max(first, zone),
                                  zone == kEveryZone ? last : std::min(last, zone),
                                  RaBinOf(w.raLower), RaBinOf(w.raUpper));
  }
  return promised;
}

std::uint64_t PromisedRecords(const OpenedCatalog& catalog, const ConeQuery& cone, int zone) {
  std::uint64_t promised = 0;
  for (const ZoneReach& reach : ConeReach(ConeOf(cone.ra, cone.dec, cone.radiusArcmin)))
    if (zone == kEveryZone || reach.zone == zone)
      promised += catalog.RecordsIn(reach.zone, reach.zone, reach.firstBin(), reach.lastBin());
  return promised;
}

void ListBox(const OpenedCatalog& catalog, const BoxQuery& box, const RowOrder& order,
             StarColumns& columns, const Poll& poll) {
  List([&](const StarBatch& deliver) { return SearchBox(catalog, box, deliver); }, order,
       PromisedRecords(catalog, box), columns, poll);
}

void ListCone(const OpenedCatalog& catalog, const ConeQuery& cone, const RowOrder& order,
              StarColumns& columns, const Poll& poll) {
  List([&](const StarBatch& deliver) { return SearchCone(catalog, cone, deliver); }, order,
       PromisedRecords(catalog, cone), columns, poll);
}

void ListMatch(const OpenedCatalog& catalog, const MatchQuery& match, StarColumns& columns,
               TargetIndexes& targets, const Poll& poll) {
  std::vector<SkyCone> cones;
  cones.reserve(match.count);
  for (std::size_t i = 0; i < match.count; ++i)
    cones.push_back(ConeOf(match.ra[i], match.dec[i], match.radiusArcmin));
  // The stars as the search hands them on, zone by zone, each batch kept as it came.
  std::vector<std::vector<ListedStar>> found;
  if (match.nearest) {
    StarSelection keep;
    keep.perCone = 1;
    keep.before = [](const ListedStar& a, const ListedStar& b) {
      return a.distanceArcmin < b.distanceArcmin;
    };
    SelectedStars selected(keep);
    ScanCounts counts;
    const SearchOutcome outcome = SearchCones(
        cones, BandWindow(match.band), catalog.root(),
        [&](std::vector<ListedStar>& stars) {
          poll();
          for (const ListedStar& star : stars) selected.Add(star);
        },
        &counts, keep);
    if (!outcome.ok()) throw SearchFailed{outcome};
    selected.TakeSorted(found.emplace_back());
  } else {
    const SearchOutcome outcome = SearchCones(cones, BandWindow(match.band), catalog.root(),
                                              [&](std::vector<ListedStar>& stars) {
                                                poll();
                                                found.push_back(std::move(stars));
                                              });
    if (!outcome.ok()) throw SearchFailed{outcome};
  }
  // Grouped by target, each target's stars in the order found (catalogue order): the row of
  // each star, then every star put straight into its row, on every core.
  std::vector<std::size_t> first(found.size() + 1, 0);  // of each batch, in the order found
  for (std::size_t b = 0; b < found.size(); ++b) first[b + 1] = first[b] + found[b].size();
  const std::size_t total = first.back();
  std::vector<std::size_t> next(match.count + 1, 0);
  for (const auto& batch : found)
    for (const ListedStar& star : batch) ++next[std::size_t{star.target} + 1];
  for (std::size_t t = 1; t <= match.count; ++t) next[t] += next[t - 1];
  std::vector<std::size_t> rowOf(total);
  std::size_t i = 0;
  for (const auto& batch : found)
    for (const ListedStar& star : batch) rowOf[i++] = next[star.target]++;
  columns.Reserve(total);
  targets.Allocate(total);
  std::int64_t* const target = targets.data();
  ForSlices(total, total > kFilledByThreads ? WorkerThreads() : 0,
            [&](std::size_t begin, std::size_t end) {
              std::size_t b = static_cast<std::size_t>(
                  std::upper_bound(first.begin(), first.end(), begin) - first.begin() - 1);
              for (std::size_t k = begin; k < end; ++k) {
                while (k >= first[b + 1]) ++b;
                const ListedStar& star = found[b][k - first[b]];
                columns.Put(rowOf[k], star);
                target[rowOf[k]] = star.target;
              }
            });
  columns.Resize(total);
}

ZoneStream::ZoneStream(std::string root, Search search, Promised promised, ColumnLayout layout,
                       bool distance)
    : root_(std::move(root)),
      search_(std::move(search)),
      promised_(std::move(promised)),
      layout_(layout),
      distance_(distance) {
  thread_ = std::thread([this] { Run(); });
}

ZoneStream::~ZoneStream() {
  Close();
}

void ZoneStream::Run() {
  SearchOutcome outcome;
  std::exception_ptr thrown;
  try {
    outcome = search_([this](std::vector<ListedStar>& stars) { Deliver(stars); });
  } catch (const StreamClosed&) {
  } catch (...) {
    thrown = std::current_exception();
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  // The zone being listed is whole when the search ended well, or failed in another zone's
  // files.
  if (filling_ && !thrown && !closed_) {
    const bool whole = outcome.ok() || (!outcome.file.empty() &&
                                        outcome.file != ZoneFilePath(root_, fillingZone_, ".cat") &&
                                        outcome.file != ZoneFilePath(root_, fillingZone_, ".acc"));
    if (whole) ready_.push_back(std::move(filling_));
  }
  filling_.reset();
  outcome_ = outcome;
  thrown_ = thrown;
  finished_ = true;
  changed_.notify_all();
}

void ZoneStream::Publish() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return closed_ || ready_.empty(); });
  if (closed_) throw StreamClosed{};
  ready_.push_back(std::move(filling_));
  changed_.notify_all();
}

void ZoneStream::Deliver(std::vector<ListedStar>& stars) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) throw StreamClosed{};
  }
  for (std::size_t i = 0; i < stars.size();) {
    const int zone = stars[i].zone;
    std::size_t end = i;
    while (end < stars.size() && stars[end].zone == zone) ++end;
    if (filling_ && zone != fillingZone_) Publish();
    if (!filling_) {
      filling_ = std::make_unique<StarColumns>(layout_, distance_);
      fillingZone_ = zone;
      if (const std::uint64_t promised = promised_(zone); promised > kReservedAtOnce)
        filling_->Reserve(promised);
    }
    filling_->Append(std::span<const ListedStar>(stars.data() + i, end - i));
    i = end;
  }
}

std::unique_ptr<StarColumns> ZoneStream::Next(const Poll& poll) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!ready_.empty()) {
      std::unique_ptr<StarColumns> zone = std::move(ready_.front());
      ready_.pop_front();
      changed_.notify_all();
      return zone;
    }
    if (finished_) {
      if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
      if (!outcome_.ok()) throw SearchFailed{std::exchange(outcome_, {})};
      return nullptr;
    }
    if (changed_.wait_for(lock, std::chrono::milliseconds(50)) == std::cv_status::timeout) {
      lock.unlock();
      try {
        poll();
      } catch (...) {
        Close();
        throw;
      }
      lock.lock();
    }
  }
}

void ZoneStream::Close() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    ready_.clear();
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

}  // namespace zarnak::python

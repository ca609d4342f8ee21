#include "tools/star_listing.h"

#include <algorithm>
#include <cstdint>

namespace zarnak {

namespace {

// Keeps the first `limit` rows of each target's group; the stars are grouped by target.
void KeepFirstOfEach(std::vector<ListedStar>& stars, std::size_t limit) {
  std::size_t kept = 0, inGroup = 0;
  for (std::size_t i = 0; i < stars.size(); ++i) {
    // The position within the current target's run, from 0: targets 7, 7, 7, 8 give 0, 1, 2, 0, so
    // a limit of 2 keeps the first, second and fourth rows. A limit of 0 keeps nothing.
    inGroup = i > 0 && stars[i].target == stars[i - 1].target ? inGroup + 1 : 0;
    // `kept` never passes `i`, so the copy overwrites no row that is still to be read or compared.
    if (inGroup < limit) stars[kept++] = stars[i];
  }
  stars.resize(kept);
}

// One row per target: an empty row where a target has no star.
void AddEmptyRows(std::vector<ListedStar>& stars, std::size_t targets) {
  std::vector<ListedStar> rows;
  rows.reserve(targets);
  std::size_t next = 0;
  // Needs the stars sorted by target, at most one each: a second star of a target would hold
  // `next` back and leave all later rows empty. Stars for targets 0 and 2 of 3 give star, empty
  // row, star.
  for (std::uint32_t target = 0; target < targets; ++target) {
    if (next < stars.size() && stars[next].target == target) {
      rows.push_back(stars[next++]);
    } else {
      ListedStar empty;
      empty.target = target;
      rows.push_back(empty);
    }
  }
  stars = std::move(rows);
}

// Groups the stars by target, each group in the order the stars came, by counting: one pass to
// count each target's stars and one to put each in its place.
void GroupByTarget(std::vector<ListedStar>& stars, std::size_t targets) {
  if (stars.size() < 2) return;
  std::vector<std::size_t> next(targets + 1, 0);
  for (const ListedStar& s : stars) {
    if (s.target >= targets) next.resize(std::size_t{s.target} + 2, 0);
    ++next[std::size_t{s.target} + 1];
  }
  for (std::size_t t = 1; t < next.size(); ++t) next[t] += next[t - 1];
  std::vector<ListedStar> grouped(stars.size());
  for (const ListedStar& s : stars) grouped[next[s.target]++] = s;
  stars.swap(grouped);
}

// The ordering and the limit alone, on stars in catalogue order.
void ArrangeStars(std::vector<ListedStar>& stars, const ListRequest& request) {
  const SortKey key = request.nearest ? SortKey::Distance : request.sort;
  const bool grouped = request.kind == ListRequest::Kind::Targets;
  const auto byValue = [key](const ListedStar& a, const ListedStar& b) {
    return SortValue(a, key) < SortValue(b, key);
  };
  if (grouped) {
    GroupByTarget(stars, request.targets.size());
    if (key != SortKey::Catalog)
      for (std::size_t begin = 0, end = 0; begin < stars.size(); begin = end) {
        end = begin + 1;
        while (end < stars.size() && stars[end].target == stars[begin].target) ++end;
        std::stable_sort(stars.begin() + static_cast<std::ptrdiff_t>(begin),
                         stars.begin() + static_cast<std::ptrdiff_t>(end), byValue);
      }
  } else if (key != SortKey::Catalog) {
    std::stable_sort(stars.begin(), stars.end(), byValue);
  }
  const std::optional<std::size_t> limit = request.nearest ? 1 : request.limit;
  if (limit) KeepFirstOfEach(stars, *limit);
  if (request.nearest) AddEmptyRows(stars, request.targets.size());
}

// The cones of a target list, each target's centre with the list's radius.
std::vector<SkyCone> TargetCones(const ListRequest& request) {
  std::vector<SkyCone> cones;
  cones.reserve(request.targets.size());
  for (const Target& t : request.targets)
    cones.push_back({t.raHours, t.decDegrees, request.cone.radiusArcmin});
  return cones;
}

// A target list of which each target keeps only a few rows: each zone's scan keeps the best of
// each target, and so does the listing over the zones, so that what is held is what is written.
SearchOutcome StreamFirstOfEach(const ListRequest& request, const std::string& catalogRoot,
                                const StarBatch& deliver, std::size_t& matched,
                                std::size_t& written) {
  const SortKey key = request.nearest ? SortKey::Distance : request.sort;
  StarSelection keep;
  // The limit is read unchecked, since StreamStars comes here only with a limit or `nearest`.
  keep.perCone = request.nearest ? 1 : *request.limit;
  if (key != SortKey::Catalog)
    keep.before = [key](const ListedStar& a, const ListedStar& b) {
      return SortValue(a, key) < SortValue(b, key);
    };
  SelectedStars selected(keep);
  ScanCounts counts;
  // `keep` goes to the search as well as to `selected`, since a star among the best of one zone
  // may still lose to those of another.
  const SearchOutcome outcome = SearchCones(
      TargetCones(request), request.window, catalogRoot,
      [&](std::vector<ListedStar>& stars) {
        for (const ListedStar& star : stars) selected.Add(star);
      },
      &counts, keep);
  // Taken from the scan's count, since the stars delivered above have already been thinned by
  // `keep`.
  matched = static_cast<std::size_t>(counts.starsFound);
  std::vector<ListedStar> rows;
  selected.TakeSorted(rows);
  if (request.nearest) AddEmptyRows(rows, request.targets.size());
  written = rows.size();
  for (std::size_t begin = 0; begin < rows.size(); begin += kStarBatch) {
    std::vector<ListedStar> batch(
        rows.begin() + static_cast<std::ptrdiff_t>(begin),
        rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), begin + kStarBatch)));
    deliver(batch);
  }
  return outcome;
}

// The search the request asks for, delivering its stars in catalogue order.
SearchOutcome Search(const ListRequest& request, const std::string& catalogRoot,
                     const StarBatch& deliver) {
  switch (request.kind) {
    case ListRequest::Kind::Rectangle:
      return ReadCatalogStars(request.window, catalogRoot, deliver);
    case ListRequest::Kind::Cone:
      return SearchCones({request.cone}, request.window, catalogRoot, deliver);
    case ListRequest::Kind::Targets:
      break;
  }
  return SearchCones(TargetCones(request), request.window, catalogRoot, deliver);
}

}  // namespace

SearchOutcome StreamStars(const ListRequest& request, const std::string& catalogRoot,
                          const StarBatch& deliver, std::size_t& matched, std::size_t& written) {
  matched = written = 0;
  const bool inCatalogueOrder =
      request.kind != ListRequest::Kind::Targets && request.sort == SortKey::Catalog;
  if (inCatalogueOrder) {
    const std::size_t limit = request.limit.value_or(~std::size_t{0});
    return Search(request, catalogRoot, [&](std::vector<ListedStar>& stars) {
      matched += stars.size();
      // The search runs on past the limit so that `matched` covers everything: with a limit of 5,
      // batches of 3, 3 and 3 deliver 3, 2 and nothing, and `matched` ends at 9.
      if (written >= limit) return;
      if (stars.size() > limit - written) stars.resize(limit - written);
      written += stars.size();
      deliver(stars);
    });
  }
  if (request.kind == ListRequest::Kind::Targets && (request.limit || request.nearest))
    return StreamFirstOfEach(request, catalogRoot, deliver, matched, written);
  std::vector<ListedStar> all;
  const SearchOutcome outcome = Search(request, catalogRoot, [&](std::vector<ListedStar>& stars) {
    all.insert(all.end(), stars.begin(), stars.end());
  });
  matched = all.size();
  ArrangeStars(all, request);
  written = all.size();
  // A single batch of any size, not cut to kStarBatch; without stars there is no call.
  if (!all.empty()) deliver(all);
  return outcome;
}

}  // namespace zarnak

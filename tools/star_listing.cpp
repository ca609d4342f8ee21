#include "tools/star_listing.h"

#include <algorithm>
#include <cstdint>

namespace zarnak {

namespace {

// The value a row is sorted by; every key grows with its field.
double SortValue(const ListedStar& s, SortKey key) {
  switch (key) {
    case SortKey::Catalog:
      return 0;
    case SortKey::Ra:
      return s.record.ra;
    case SortKey::Dec:
      return s.record.spd;
    case SortKey::BlueMag:
      return BlueTenths(s.record.mag);
    case SortKey::RedMag:
      return RedTenths(s.record.mag);
    case SortKey::Distance:
      return s.distanceArcmin;
  }
  return 0;
}

// Keeps the first `limit` rows of each target's group; the stars are grouped by target.
void KeepFirstOfEach(std::vector<ListedStar>& stars, std::size_t limit) {
  std::size_t kept = 0, inGroup = 0;
  for (std::size_t i = 0; i < stars.size(); ++i) {
    inGroup = i > 0 && stars[i].target == stars[i - 1].target ? inGroup + 1 : 0;
    if (inGroup < limit) stars[kept++] = stars[i];
  }
  stars.resize(kept);
}

// One row per target: an empty row where a target has no star.
void AddEmptyRows(std::vector<ListedStar>& stars, std::size_t targets) {
  std::vector<ListedStar> rows;
  rows.reserve(targets);
  std::size_t next = 0;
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

}  // namespace

void ArrangeStars(std::vector<ListedStar>& stars, const ListRequest& request) {
  const SortKey key = request.nearest ? SortKey::Distance : request.sort;
  const bool grouped = request.kind == ListRequest::Kind::Targets;
  if (key != SortKey::Catalog || grouped)
    std::stable_sort(stars.begin(), stars.end(), [key](const ListedStar& a, const ListedStar& b) {
      if (a.target != b.target) return a.target < b.target;
      return SortValue(a, key) < SortValue(b, key);
    });
  const std::optional<std::size_t> limit = request.nearest ? 1 : request.limit;
  if (limit) KeepFirstOfEach(stars, *limit);
  if (request.nearest) AddEmptyRows(stars, request.targets.size());
}

Listing ListStars(const ListRequest& request, const std::string& catalogRoot) {
  Listing listing;
  switch (request.kind) {
    case ListRequest::Kind::Rectangle:
      listing.outcome = SearchRectangle(request.window, catalogRoot, listing.stars);
      break;
    case ListRequest::Kind::Cone:
      listing.outcome = SearchCones({request.cone}, request.window, catalogRoot, listing.stars);
      break;
    case ListRequest::Kind::Targets: {
      std::vector<SkyCone> cones;
      cones.reserve(request.targets.size());
      for (const Target& t : request.targets)
        cones.push_back({t.raHours, t.decDegrees, request.cone.radiusArcmin});
      listing.outcome = SearchCones(cones, request.window, catalogRoot, listing.stars);
      break;
    }
  }
  listing.matched = listing.stars.size();
  ArrangeStars(listing.stars, request);
  return listing;
}

}  // namespace zarnak

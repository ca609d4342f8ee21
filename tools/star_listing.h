// What zarnak-query lists: the search its options ask for (a rectangle, a cone or a list of
// targets), then the order and the count of the rows. The result is a plain list of stars,
// ready for any of the output formats.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "catalog/cone_search.h"
#include "catalog/search.h"
#include "catalog/sort_key.h"

namespace zarnak {

// One target of a target list: its name and the centre of its cone.
struct Target {
  std::string name;
  double raHours = 0;
  double decDegrees = 0;
};

// The search: a rectangle (QueryWindow), one cone, or a cone around each target; the magnitude
// band is the window's faintLimit and brightLimit in every case.
struct ListRequest {
  enum class Kind { Rectangle, Cone, Targets } kind = Kind::Rectangle;
  QueryWindow window;
  SkyCone cone;                 // Kind::Cone
  std::vector<Target> targets;  // Kind::Targets, with cone.radiusArcmin as the radius
  SortKey sort = SortKey::Catalog;
  std::optional<std::size_t> limit;  // rows kept (of each target, for a target list)
  bool nearest = false;              // a target list: only each target's nearest star
};

// Runs the search and puts its stars in order: the catalogue's unless a sort key is given
// (ascending, ties in catalogue order), within each target for a target list; then keeps the
// first `limit` rows (of each target); with `nearest`, one row per target (IsEmptyRow for
// none). Hands the rows to `deliver` a batch at a time, in the order they are written. A
// listing in catalogue order of one rectangle or cone streams as the search goes, with no more
// than a batch of stars in memory; one that is sorted or grouped by target is gathered first.
// Returns the outcome of the search and sets `matched` (stars found before sorting and the
// limit) and `written`.
SearchOutcome StreamStars(const ListRequest& request, const std::string& catalogRoot,
                          const StarBatch& deliver, std::size_t& matched, std::size_t& written);

}  // namespace zarnak

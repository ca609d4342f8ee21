// A listed star with its place in the catalogue, as the searches that name their stars (the
// command line's rectangle, cones and target lists) hand them on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "catalog/zone_files.h"

namespace zarnak {

// One listed star: its record, where it lies in the catalogue and, for a cone, which centre it
// was found around and how far from it. Catalogue order is (zone, number).
struct ListedStar {
  ZoneRecord record{};
  std::uint32_t number = 0;   // record number in the zone's star file, counted from 1
  std::uint16_t zone = 0;     // 0, 75, ..., 1725
  std::uint32_t target = 0;   // index of the cone (0 for a rectangle or a single cone)
  double distanceArcmin = 0;  // from the cone's centre; 0 for a rectangle
};

// A listed row with no star: a target of a list of the nearest star of each around which
// nothing was found. Record numbers count from 1.
inline bool IsEmptyRow(const ListedStar& row) {
  return row.number == 0;
}

// Receives the listed stars a batch at a time, in catalogue order; never an empty batch. It may
// take the stars out of the vector.
using StarBatch = std::function<void(std::vector<ListedStar>& stars)>;
// The most stars a search gathers before it hands them on.
inline constexpr std::size_t kStarBatch = std::size_t{1} << 16;

// Which stars of each cone to keep: all of them, or the first `perCone` in the order of
// `before` (ascending, ties in catalogue order; catalogue order alone when it is empty).
struct StarSelection {
  static constexpr std::size_t kAll = ~std::size_t{0};
  std::size_t perCone = kAll;
  std::function<bool(const ListedStar&, const ListedStar&)> before;
  bool Limited() const { return perCone != kAll; }
  // Whether `a` comes before `b` in the kept order.
  bool Precedes(const ListedStar& a, const ListedStar& b) const {
    if (before) {
      if (before(a, b)) return true;
      if (before(b, a)) return false;
    }
    return a.zone != b.zone ? a.zone < b.zone : a.number < b.number;
  }
};

// The best `perCone` stars of each cone, kept in a bounded heap each as the stars come, so
// that what is held never grows past what is kept.
class SelectedStars {
 public:
  explicit SelectedStars(const StarSelection& selection) : selection_(selection) {}
  void Add(const ListedStar& star);
  // The kept stars of every cone, cone after cone, each cone's in the kept order; the heaps are
  // emptied.
  void TakeSorted(std::vector<ListedStar>& out);
  // How many stars were added in all, kept or not.
  std::size_t added() const { return added_; }

 private:
  const StarSelection& selection_;
  std::vector<std::vector<ListedStar>> heaps_;  // by cone
  std::size_t added_ = 0;
};

}  // namespace zarnak

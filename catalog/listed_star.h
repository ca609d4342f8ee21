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

// Receives the listed stars a batch at a time, in catalogue order; never an empty batch. It may
// take the stars out of the vector.
using StarBatch = std::function<void(std::vector<ListedStar>& stars)>;
// The most stars a search gathers before it hands them on.
inline constexpr std::size_t kStarBatch = std::size_t{1} << 16;

}  // namespace zarnak

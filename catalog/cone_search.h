// Cone searches: every star within a great-circle distance of one centre, or of each of many
// centres in one pass over the catalogue, each star named by its place in its zone file.
//
// A cone may cross 0 h and may hold a pole. Only the zones and index bins that can hold a star
// of it are read: the declination band [dec - r, dec + r] gives the zones, and the widest right-
// ascension reach of the cone, asin(sin r / cos dec), gives the bins, on both sides of 0 h where
// it crosses; a cone that holds a pole reaches every bin of the zones around it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalog/listed_star.h"
#include "catalog/search.h"
#include "catalog/search_outcome.h"
#include "catalog/zone_files.h"

namespace zarnak {

inline constexpr double kMaxConeRadiusArcmin = 180.0 * 60.0;

struct SkyCone {
  double raHours = 0;       // centre, decimal hours
  double decDegrees = 0;    // centre, decimal degrees, negative south
  double radiusArcmin = 0;  // great-circle radius in arcminutes, (0, 10800]
};

// The great-circle distance in degrees between two positions (hours, degrees), in double
// precision by the atan2 form of Vincenty's formula, which stays accurate for tiny and for
// nearly antipodal separations alike.
double AngularDistanceDegrees(double raHours1, double decDegrees1, double raHours2,
                              double decDegrees2);

// A right-ascension range of one zone that a cone can hold stars in, in RA units (0.01"),
// both ends included.
struct ZoneReach {
  int zone = 0;
  std::uint32_t raFrom = 0;
  std::uint32_t raTo = 0;
  // Index bins of the range: firstBin to lastBin, both included.
  int firstBin() const;
  int lastBin() const;
};

// The parts of the catalogue a cone can hold stars in: for each zone it touches, in zone order,
// one range, or two on either side of 0 h.
std::vector<ZoneReach> ConeReach(const SkyCone& cone);

// How much of the catalogue a search read.
struct ScanCounts {
  std::uint64_t zonesOpened = 0;  // zones read (each opened once for every run of bins)
  std::uint64_t binsRead = 0;     // index bins whose records were read, each counted once
  std::uint64_t recordsRead = 0;
  std::uint64_t starsFound = 0;  // stars within a cone, before any selection
};

// The distance in arcminutes from a cone's centre to a star's decoded position; the star is
// in the cone when it is at most the radius.
double ConeDistanceArcmin(const SkyCone& cone, const StarEntry& star);

// The most records of one zone whose stars a cone search hands on in one batch: a batch of a
// single cone holds this many stars at most, one of a target list this many times the most
// targets whose cones overlap at one place.
inline constexpr std::uint64_t kConeRunRecords = std::uint64_t{1} << 16;

// Every star within each cone (ConeDistanceArcmin at most the radius) and inside the magnitude
// band of `band` (its faintLimit and brightLimit, as the rectangle search decides them), handed
// to `deliver` in catalogue order, a run of at most kConeRunRecords records at a time; a star
// near several centres is listed once for each. The catalogue is read once: each index bin that
// any cone reaches is read once, however many cones fall in it; every zone the cones reach is
// opened first, once for each run of consecutive bins that they reach in it, and the runs of
// records are scanned on every core for a target list, on the calling thread for one cone, only
// a few ahead of the one handed on. Stops at the first zone file that cannot be opened or read,
// or a damaged index line; the stars found before it are delivered.
SearchOutcome SearchCones(const std::vector<SkyCone>& cones, const QueryWindow& band,
                          const std::string& catalogRoot, const StarBatch& deliver,
                          ScanCounts* counts = nullptr);

// The same, keeping of each cone only the stars `keep` selects: each run of records keeps its
// best, each zone the best of its runs', the stars of a zone are handed on cone after cone, in the
// kept order, and `counts` (its starsFound) tells how many were found before the selection. Memory
// grows with what is kept, not with what is found.
SearchOutcome SearchCones(const std::vector<SkyCone>& cones, const QueryWindow& band,
                          const std::string& catalogRoot, const StarBatch& deliver,
                          ScanCounts* counts, const StarSelection& keep);

// The same, appending every star to `stars`.
SearchOutcome SearchCones(const std::vector<SkyCone>& cones, const QueryWindow& band,
                          const std::string& catalogRoot, std::vector<ListedStar>& stars,
                          ScanCounts* counts = nullptr);

}  // namespace zarnak

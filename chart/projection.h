// The gnomonic (tangent-plane) projection of a finder chart: the sky seen from the sphere's
// centre on the plane that touches it at the chart's centre. Great circles become straight
// lines, and a circle of radius r around the centre becomes a circle of radius tan(r).
//
// Standard coordinates on the plane, in units of the sphere's radius (radians near the centre):
//   xi   towards the east (increasing right ascension)
//   eta  towards the north (increasing declination)
// A chart draws xi to the left and eta upwards, as the sky is seen.
#pragma once

#include <optional>

namespace zarnak {

struct TangentPoint {
  double xi = 0;
  double eta = 0;
};

// A sky position in degrees: right ascension 0 to 360, declination -90 to +90.
struct SkyPoint {
  double ra = 0;
  double dec = 0;
};

// The image of `point` on the plane touching the sky at `centre`. A point 90 degrees or more
// from the centre has no image (it lies behind the plane's horizon): nothing then.
std::optional<TangentPoint> Gnomonic(SkyPoint centre, SkyPoint point);

// The sky position whose image is `p`; right ascension in [0, 360).
SkyPoint InverseGnomonic(SkyPoint centre, TangentPoint p);

// Great-circle distance in degrees.
double AngularDistance(SkyPoint a, SkyPoint b);

// The point `distance` degrees from `from` in the direction `positionAngle` (degrees from
// north through east); right ascension in [0, 360).
SkyPoint OffsetPoint(SkyPoint from, double distance, double positionAngle);

}  // namespace zarnak

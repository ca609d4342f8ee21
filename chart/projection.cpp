#include "chart/projection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarnak {

namespace {

constexpr double kRadian = std::numbers::pi / 180.0;

double Radians(double degrees) {
  return degrees * kRadian;
}
double Degrees(double radians) {
  return radians / kRadian;
}

// Right ascension folded into [0, 360).
double NormalRa(double degrees) {
  const double ra = std::fmod(degrees, 360.0);
  return ra < 0 ? (ra + 360.0 < 360.0 ? ra + 360.0 : 0.0) : ra;
}

}  // namespace

std::optional<TangentPoint> Gnomonic(SkyPoint centre, SkyPoint point) {
  const double d0 = Radians(centre.dec), d = Radians(point.dec);
  const double da = Radians(point.ra - centre.ra);  // the sines and cosines make 0 h seamless
  const double cosC = std::sin(d0) * std::sin(d) + std::cos(d0) * std::cos(d) * std::cos(da);
  if (!(cosC > 1e-9)) return std::nullopt;
  return TangentPoint{
      std::cos(d) * std::sin(da) / cosC,
      (std::cos(d0) * std::sin(d) - std::sin(d0) * std::cos(d) * std::cos(da)) / cosC};
}

SkyPoint InverseGnomonic(SkyPoint centre, TangentPoint p) {
  const double d0 = Radians(centre.dec);
  // The direction of (xi, eta, 1) on the plane, turned from the centre's frame to the sky's.
  const double x = std::cos(d0) - p.eta * std::sin(d0);  // towards the centre's meridian
  const double y = p.xi;                                 // towards the east
  const double z = std::sin(d0) + p.eta * std::cos(d0);  // towards the north pole
  return {NormalRa(centre.ra + Degrees(std::atan2(y, x))),
          Degrees(std::atan2(z, std::hypot(x, y)))};
}

double AngularDistance(SkyPoint a, SkyPoint b) {
  // The haversine form keeps its precision for small distances.
  const double sinDd = std::sin(Radians(b.dec - a.dec) / 2);
  const double sinDa = std::sin(Radians(b.ra - a.ra) / 2);
  const double h =
      sinDd * sinDd + std::cos(Radians(a.dec)) * std::cos(Radians(b.dec)) * sinDa * sinDa;
  return Degrees(2 * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0))));
}

SkyPoint OffsetPoint(SkyPoint from, double distance, double positionAngle) {
  const double d0 = Radians(from.dec), r = Radians(distance), pa = Radians(positionAngle);
  const double sinDec = std::sin(d0) * std::cos(r) + std::cos(d0) * std::sin(r) * std::cos(pa);
  const double dec = std::asin(std::clamp(sinDec, -1.0, 1.0));
  const double dra =
      std::atan2(std::sin(pa) * std::sin(r) * std::cos(d0), std::cos(r) - std::sin(d0) * sinDec);
  return {NormalRa(from.ra + Degrees(dra)), Degrees(dec)};
}

}  // namespace zarnak

#include "chart/projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zarnak {
namespace {

constexpr double kTan1 = 0.017455064928217585;  // tan(1 deg): one degree from the centre

TEST(Gnomonic, WorkedValues) {
  // Standard coordinates worked out by hand from
  //   cos c = sin d0 sin d + cos d0 cos d cos(a - a0)
  //   xi    = cos d sin(a - a0) / cos c
  //   eta   = (cos d0 sin d - sin d0 cos d cos(a - a0)) / cos c
  const struct {
    const char* what;
    SkyPoint centre, point;
    double xi, eta;
  } cases[] = {
      {"the centre", {83.8, -5.4}, {83.8, -5.4}, 0, 0},
      {"the centre at 0 h", {0, 0}, {0, 0}, 0, 0},
      // Along the meridian the distance d - d0 is the whole angle: eta = tan(1 deg).
      {"1 deg north on the equator", {10, 0}, {10, 1}, 0, kTan1},
      {"1 deg north at -30", {120, -30}, {120, -29}, 0, kTan1},
      {"1 deg south at +45", {200, 45}, {200, 44}, 0, -kTan1},
      // On the equator a step in right ascension is a step along a great circle.
      {"1 deg east on the equator", {10, 0}, {11, 0}, kTan1, 0},
      {"1 deg west on the equator", {10, 0}, {9, 0}, -kTan1, 0},
      // At +60: cos c = 0.75 + 0.25 cos 1 = 0.99996192; xi = 0.5 sin 1 / cos c;
      // eta = sin 60 cos 60 (1 - cos 1) / cos c.
      {"1 deg of right ascension east at +60",
       {60, 60},
       {61, 60},
       0.0087265354920476,
       6.5952443061411e-05},
      // At a pole every meridian runs straight out from the centre, south being "down" along
      // the centre's meridian: xi = cot d sin(a - a0), eta = -cot d cos(a - a0).
      {"north pole, 1 deg down its meridian", {0, 90}, {0, 89}, 0, -kTan1},
      {"north pole, 1 deg out at 6 h east", {0, 90}, {90, 89}, kTan1, 0},
      {"south pole, 1 deg out at 12 h", {0, -90}, {180, -89}, 0, -kTan1},
      {"south pole, 1 deg out at 0 h", {0, -90}, {0, -89}, 0, kTan1},
      // Over the pole: 0.5 deg to the pole, 0.5 deg down the far side is 1 deg north.
      {"over the north pole", {0, 89.5}, {180, 89.5}, 0, kTan1},
      {"over the south pole", {90, -89.5}, {270, -89.5}, 0, -kTan1},
      // Across 0 h the difference of right ascension is the short way round.
      {"across 0 h, eastwards", {359.5, 0}, {0.5, 0}, kTan1, 0},
      {"across 0 h, westwards", {0.5, 0}, {359.5, 0}, -kTan1, 0},
      // At +10: cos c = sin^2 10 + cos^2 10 cos 1 = 0.99984707; xi = -cos 10 sin 1 / cos c.
      {"across 0 h at +10", {0.5, 10}, {359.5, 10}, -0.017189804313527634, 2.6049510052914e-05},
  };
  for (const auto& c : cases) {
    const auto p = Gnomonic(c.centre, c.point);
    ASSERT_TRUE(p) << c.what;
    EXPECT_NEAR(p->xi, c.xi, 1e-13) << c.what;
    EXPECT_NEAR(p->eta, c.eta, 1e-13) << c.what;
  }
}

TEST(Gnomonic, NoImageFromTheFarHemisphere) {
  const struct {
    SkyPoint centre, point;
  } cases[] = {
      {{0, 0}, {180, 0}},   // opposite
      {{0, 0}, {90, 0}},    // on the horizon
      {{0, 0}, {0, -90}},   // the pole, 90 deg away
      {{0, 90}, {0, -10}},  // south of the equator seen from the north pole
  };
  for (const auto& c : cases)
    EXPECT_FALSE(Gnomonic(c.centre, c.point)) << c.point.ra << " " << c.point.dec;
}

TEST(Gnomonic, InverseGivesThePositionBack) {
  const SkyPoint centres[] = {{83.8, -5.4}, {0, 0}, {359.9, 30}, {12, 89.9}, {200, -90}};
  for (const SkyPoint& centre : centres)
    for (double distance : {0.0, 0.01, 1.0, 30.0, 70.0})
      for (double angle = 0; angle < 360; angle += 45) {
        const SkyPoint point = OffsetPoint(centre, distance, angle);
        const auto image = Gnomonic(centre, point);
        ASSERT_TRUE(image);
        const SkyPoint back = InverseGnomonic(centre, *image);
        EXPECT_LT(AngularDistance(back, point), 1e-9) << centre.ra << " " << distance;
        EXPECT_GE(back.ra, 0);
        EXPECT_LT(back.ra, 360);
        // A circle around the centre becomes a circle of radius tan(distance).
        EXPECT_NEAR(std::hypot(image->xi, image->eta), std::tan(distance * std::numbers::pi / 180),
                    1e-9);
      }
}

TEST(OffsetPoint, DistanceAndDirection) {
  const struct {
    SkyPoint from;
    double distance, angle;
    SkyPoint expected;
  } cases[] = {
      {{10, 20}, 1, 0, {10, 21}},      // north
      {{10, 20}, 1, 180, {10, 19}},    // south
      {{0, 0}, 1, 90, {1, 0}},         // east on the equator
      {{0, 0}, 1, 270, {359, 0}},      // west, across 0 h
      {{0, 89.5}, 1, 0, {180, 89.5}},  // over the pole
  };
  for (const auto& c : cases) {
    const SkyPoint p = OffsetPoint(c.from, c.distance, c.angle);
    EXPECT_LT(AngularDistance(p, c.expected), 1e-9) << c.angle << ": " << p.ra << " " << p.dec;
    EXPECT_NEAR(AngularDistance(c.from, p), c.distance, 1e-9);
  }
  EXPECT_NEAR(AngularDistance({359.9, 0}, {0.1, 0}), 0.2, 1e-12);
  EXPECT_NEAR(AngularDistance({0, 90}, {123, -90}), 180, 1e-12);
}

}  // namespace
}  // namespace zarnak

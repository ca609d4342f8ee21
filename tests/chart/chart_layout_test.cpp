/*
 * Checks the geometry of a chart as numbers, without drawing anything. Requests built from cones
 * or a rectangle go to ChartCentre, ChartFieldProblem or LayOutChart, and the layout that comes
 * back is compared with positions worked out from the projection itself. PlacedStars takes both
 * the request and its layout, so the two passed to it must belong together. The last tests leave
 * layouts aside and exercise TextPlaces and LeastCovered, which keep texts from covering stars and
 * one another. Every test builds its own values, so their order does not matter.
 */
#include "chart/chart_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>

#include "chart/label_placement.h"

namespace zarnak {
namespace {

// Angles in a request are in degrees, so a radius of 10' is written 10 * kArcmin.
constexpr double kArcmin = 1.0 / 60;

ChartRequest Cone(SkyPoint centre, double radius, int size = 1000) {
  ChartRequest request;
  request.cones.push_back({centre, radius});
  request.size = size;
  return request;
}
// raLow may be greater than raHigh: 359 to 1 is a field 2 deg wide across 0 h, not one of 358 deg.
// 0 to 360 is a full ring.
ChartRequest Rectangle(double raLow, double raHigh, double decLow, double decHigh) {
  ChartRequest request;
  request.rectangle = ChartRectangle{raLow, raHigh, decLow, decHigh};
  return request;
}

// A line labelled at both its ends gives one entry here, so this set shows that a label is
// present, not how often.
std::set<std::string> LabelTexts(const ChartLayout& layout) {
  std::set<std::string> texts;
  for (const GridLabel& label : layout.gridLabels) texts.insert(label.text);
  return texts;
}

TEST(ChartLayout, CentreOfTheField) {
  // Averaging the right ascensions 359 and 1 would give 180, the wrong side of the sky. The
  // expected declination is a little over 10 because the great circle between two points at +10
  // deg bows towards the pole: tan d = tan 10 / cos 1 gives d = 10.0014925.
  ChartRequest twoTargets = Cone({359, 10}, 0.1);
  twoTargets.cones.push_back({{1, 10}, 0.1});
  const struct {
    const char* what;
    ChartRequest request;
    SkyPoint centre;
  } cases[] = {
      {"a cone", Cone({83.8, -5.4}, 0.2), {83.8, -5.4}},
      {"a rectangle", Rectangle(80, 82, -6, -4), {81, -5}},
      {"a rectangle across 0 h", Rectangle(359, 1, 10, 12), {0, 11}},
      {"a ring to the north pole", Rectangle(0, 360, 88, 90), {0, 90}},
      {"a ring to the south pole", Rectangle(0, 360, -90, -89), {0, -90}},
      {"two targets either side of 0 h", twoTargets, {0, 10.0014925}},
  };
  for (const auto& c : cases) {
    const SkyPoint centre = ChartCentre(c.request);
    // The distance on the sky is compared, not the coordinates, since at a pole any right
    // ascension names the same point and near 0 h the values 0 and 360 do.
    EXPECT_LT(AngularDistance(centre, c.centre), 1e-6)
        << c.what << ": " << centre.ra << " " << centre.dec;
  }
}

// What counts is the angle from the centre to the farthest edge, accepted at 80 deg and refused at
// 81. A ring that reaches a pole is centred there, so -90 to -80 has a radius of 10 deg and -10 to
// 90 one of 100 deg. A ring that reaches neither pole has no such centre.
TEST(ChartLayout, FieldsTooWideForOneChart) {
  const struct {
    const char* what;
    ChartRequest request;
    bool drawable;
  } cases[] = {
      {"a 20' cone", Cone({10, 20}, 10 * kArcmin), true},
      {"a cone holding the south pole", Cone({30, -89.9}, 20 * kArcmin), true},
      {"a cone of 80 deg", Cone({0, 0}, 80), true},
      {"a cone of 81 deg", Cone({0, 0}, 81), false},
      {"a cone of 180 deg", Cone({0, 0}, 180), false},
      {"a ring around the pole", Rectangle(0, 360, 60, 90), true},
      {"a ring around the equator", Rectangle(0, 360, -1, 1), false},
      {"the whole sky", Rectangle(0, 360, -90, 90), false},
      {"a ring from a pole past the equator", Rectangle(0, 360, -10, 90), false},
      {"a ring from a pole to 10 deg of it", Rectangle(0, 360, -90, -80), true},
      {"a ring from a pole to 81 deg of it", Rectangle(0, 360, -90, -9), false},
      {"no field", ChartRequest{}, false},
  };
  for (const auto& c : cases) {
    const auto problem = ChartFieldProblem(c.request);
    EXPECT_EQ(!problem, c.drawable) << c.what << ": " << problem.value_or("");
  }
}

TEST(ChartLayout, ConeOutlineIsACircleInsideThePlot) {
  // The third centre is 6' from the pole, so its 10' circle goes around the pole and crosses every
  // right ascension.
  for (const SkyPoint centre : {SkyPoint{150.25, 20.5}, SkyPoint{0, 1}, SkyPoint{37, -89.9}}) {
    const ChartLayout layout = LayOutChart(Cone(centre, 10 * kArcmin));
    // The gnomonic projection turns a circle around its centre into a circle of radius tan(angle),
    // which scale converts to pixels.
    const double radius = std::tan(10 * kArcmin * std::numbers::pi / 180) * layout.scale;
    ASSERT_EQ(layout.outline.size(), 1u) << "one piece";
    for (const PixelPoint& p : layout.outline.front()) {
      EXPECT_NEAR(std::hypot(p.x - layout.origin.x, p.y - layout.origin.y), radius, 0.01);
      EXPECT_TRUE(layout.plot.Contains(p));
    }
    EXPECT_GT(2 * radius, 0.9 * std::min(layout.plot.width, layout.plot.height));
  }
}

TEST(ChartLayout, RectangleAcrossZeroHoursIsOneShape) {
  const ChartLayout layout = LayOutChart(Rectangle(359.5, 0.5, 10, 11));
  // The bounds start inside out, so the first point replaces all four.
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (const Polyline& piece : layout.outline)
    for (const PixelPoint& p : piece) {
      left = std::min(left, p.x), right = std::max(right, p.x);
      top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
  // One piece for each side; a parallel cut in two at 0 h would make more.
  EXPECT_EQ(layout.outline.size(), 4u);
  EXPECT_NEAR((left + right) / 2, layout.origin.x, 0.5);  // symmetric about 0 h
  // The southern edge is the widest: 1 deg of right ascension at +10 deg.
  const auto corner = layout.ToPixel(SkyPoint{0.5, 10});
  ASSERT_TRUE(corner);
  // East is to the left, so the larger right ascension, 0.5 deg, has the smaller x.
  EXPECT_NEAR(left, corner->x, 1e-6);
  EXPECT_TRUE(LabelTexts(layout).count("00h00m")) << "the 0 h meridian is labelled";
}

TEST(ChartLayout, GridOfAnOrdinaryField) {
  // 150.25 deg / 15 is 10h 01m 00s, so a meridian runs through the centre, and the field spans +20
  // deg 20' to 40'.
  const ChartLayout layout = LayOutChart(Cone({150.25, 20.5}, 10 * kArcmin));
  const std::set<std::string> texts = LabelTexts(layout);
  // Every 5' of declination, and every 20 s of right ascension (4.7' at +20.5 deg).
  const std::string degree = "\xC2\xB0";
  for (const std::string& text :
       {"+20" + degree + "25'", "+20" + degree + "30'", "+20" + degree + "35'",
        std::string("10h01m00s"), std::string("10h00m40s"), std::string("10h01m20s")})
    EXPECT_TRUE(texts.count(text)) << text;
  for (const GridLabel& label : layout.gridLabels) {
    // The letter h occurs in right ascension texts and not in declination texts, which tells the
    // two kinds apart.
    const bool declination = label.text.find('h') == std::string::npos;
    // Parallels are labelled at the sides, meridians at the top and bottom.
    EXPECT_EQ(declination, label.edge == Edge::Left || label.edge == Edge::Right) << label.text;
  }
}

// Each meridian of a field is labelled at the top and at the bottom, the one through the
// centre too, whose line ends exactly on the frame.
TEST(ChartLayout, EveryMeridianIsLabelledAtTopAndBottom) {
  const struct {
    const char* what;
    SkyPoint centre;
  } cases[] = {
      {"the centre on a meridian (10 h)", {150, 30}},
      {"the centre beside it (10.0002 h)", {150.003, 30}},
      {"the centre on 0 h", {0, -30}},
  };
  for (const auto& c : cases) {
    const ChartLayout layout = LayOutChart(Cone(c.centre, 10 * kArcmin));
    // Multisets keep repeats, so a meridian labelled twice on the same edge fails the comparison
    // with one copy of each text.
    std::multiset<std::string> top, bottom;
    std::set<std::string> meridians;
    for (const GridLabel& label : layout.gridLabels) {
      if (label.text.find('h') == std::string::npos) continue;
      meridians.insert(label.text);
      if (label.edge == Edge::Top) top.insert(label.text);
      if (label.edge == Edge::Bottom) bottom.insert(label.text);
    }
    // At 30 deg, 10' on the sky is 10' / cos 30 = 11.5' of right ascension, or 46 s. Steps of 20 s
    // put lines at 0, 20 and 40 s on either side: five.
    EXPECT_EQ(meridians.size(), 5u) << c.what;
    EXPECT_EQ(top, std::multiset<std::string>(meridians.begin(), meridians.end())) << c.what;
    EXPECT_EQ(bottom, top) << c.what;
  }
}

TEST(ChartLayout, GridAroundThePole) {
  const ChartLayout layout = LayOutChart(Cone({37, -89.9}, 20 * kArcmin));
  int meridians = 0;
  // rightAscension is a flag, so the sum counts meridians as lines, however many pieces a line
  // has.
  for (const GridLine& line : layout.grid) meridians += line.rightAscension;
  EXPECT_EQ(meridians, 12) << "every two hours, each once";
  const std::set<std::string> texts = LabelTexts(layout);
  EXPECT_TRUE(
      texts.count("-89\xC2\xB0"
                  "50'"));
  // The meridians meet at the pole's image.
  const auto pole = layout.ToPixel(SkyPoint{0, -90});
  ASSERT_TRUE(pole);
  for (const GridLine& line : layout.grid) {
    if (!line.rightAscension) continue;
    // This relies on the order of points: a meridian's first piece must start at the pole, not at
    // its outer end.
    const PixelPoint end = line.pieces.front().front();
    EXPECT_NEAR(end.x, pole->x, 1e-6);
    EXPECT_NEAR(end.y, pole->y, 1e-6);
  }
}

TEST(ChartLayout, DiscsGrowWithBrightnessAndShrinkWhereStarsCrowd) {
  const double plot = 800.0 * 800.0;
  const DiscScale few = DiscScaleFor(8, 16, 1000, 100, plot);
  EXPECT_GT(few.Radius(8), few.Radius(9));
  EXPECT_GT(few.Radius(15.9), few.Radius(16));
  EXPECT_EQ(few.Radius(8), 12);
  EXPECT_EQ(few.Radius(16), 2);
  EXPECT_EQ(few.Radius(7), 12) << "nothing beyond the ends";
  // The middle of the two ends above: (12 + 2) / 2 = 7.
  EXPECT_EQ(DiscScaleFor(12, 12, 1000, 100, plot).Radius(12), 7) << "one magnitude: a middle size";
  // 40 000 stars over the plot lie 4 pixels apart on average: the largest disc is 2 pixels.
  const DiscScale crowd = DiscScaleFor(8, 16, 1000, 40'000, plot);
  EXPECT_DOUBLE_EQ(crowd.largest, 2.0);
  EXPECT_DOUBLE_EQ(crowd.smallest, 0.8);
  EXPECT_GT(crowd.Radius(8), crowd.Radius(12));
  // Half the mean spacing would be sqrt(640 000 / 10 000 000) / 2 = 0.13 pixels, so the lower
  // limit of 1.5 applies.
  EXPECT_EQ(DiscScaleFor(8, 16, 1000, 10'000'000, plot).largest, 1.5) << "still a visible dot";
}

TEST(ChartLayout, StarsTitleAndLabels) {
  ChartRequest request = Cone({150.25, 20.5}, 10 * kArcmin);
  const double mags[] = {14, 99.9, 9, 12, 9};  // an unreliable one, and a tie
  for (int i = 0; i < 5; ++i)
    request.stars.push_back({OffsetPoint({150.25, 20.5}, i * kArcmin, 0), 20, mags[i],
                             "0975-0000000" + std::to_string(i)});
  // It is about 140 deg from the centre, and the projection has no image from 90 deg on. The title
  // still counts it among its 6 stars, while PlacedStars returns 5.
  request.stars.push_back({{10, -10}, 5, 5, "far away"});  // behind the plane: not placed
  request.labels = 3;
  const ChartLayout layout = LayOutChart(request);
  EXPECT_EQ(
      layout.title,
      "Centre 10h 01m 00.0s  +20\xC2\xB0 30' 00\"   radius 10'   red (R) magnitudes   6 stars");

  const std::vector<PlacedStar> placed = PlacedStars(request, layout);
  ASSERT_EQ(placed.size(), 5u);
  std::vector<std::size_t> order, labelled;
  // index points into request.stars, so the order 2, 4, 3, 0, 1 stands for magnitudes 9, 9, 12, 14
  // and the unreliable 99.9, which comes last.
  for (const PlacedStar& star : placed) {
    order.push_back(star.index);
    if (star.labelled) labelled.push_back(star.index);
    EXPECT_EQ(star.reliable, star.index != 1);
  }
  EXPECT_EQ(order, (std::vector<std::size_t>{2, 4, 3, 0, 1})) << "brightest first, ties in order";
  EXPECT_EQ(labelled, (std::vector<std::size_t>{2, 4, 3}));
  const auto at = layout.ToPixel(request.stars[3].position);
  EXPECT_NEAR(placed[2].at.y, at->y, 1e-9);
  EXPECT_LT(at->y, layout.origin.y) << "north is up";
  EXPECT_NEAR(placed[2].at.y,
              layout.origin.y - std::tan(3 * kArcmin * std::numbers::pi / 180) * layout.scale,
              1e-6);

  request.band = ChartBand::Blue;
  EXPECT_NE(LayOutChart(request).title.find("blue (B) magnitudes"), std::string::npos);
}

TEST(ChartLayout, PositionTexts) {
  // The rounded value must carry through every unit: 359.9999999 deg rounds up to 24 h and wraps
  // to 00h, 89.99999 deg is 0.036" short of the pole and becomes +90, and a tiny negative
  // declination that rounds to zero gets a plus sign.
  const struct {
    double ra, dec;
    const char* raText;
    const char* decText;
  } cases[] = {
      {83.822083, -5.391111, "05h 35m 17.3s", "-05\xC2\xB0 23' 28\""},
      {359.9999999, -0.0000001, "00h 00m 00.0s", "+00\xC2\xB0 00' 00\""},
      {0, -90, "00h 00m 00.0s", "-90\xC2\xB0 00' 00\""},
      {180, 89.99999, "12h 00m 00.0s", "+90\xC2\xB0 00' 00\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RightAscensionText(c.ra), c.raText);
    EXPECT_EQ(DeclinationText(c.dec), c.decText);
  }
}

// Each taken box counts once however many cells it shares with the question, and counting
// stops at the bound asked for.
TEST(TextPlaces, CountsEachBoxOnceUpToTheBoundAsked) {
  TextPlaces places;
  places.Take({0, 0, 300, 40});                         // many cells
  places.Take({100, 10, 20, 5}, TextPlaces::kDisc);     // inside the question
  places.Take({500, 500, 10, 10});                      // far away
  places.Take({250, 30, 100, 100}, TextPlaces::kDisc);  // a corner in the question
  // Rectangles are left, top, width and height, so this one spans x 50 to 300 and y 5 to 35.
  const PixelRect question{50, 5, 250, 30};
  EXPECT_EQ(places.Overlaps(question), TextPlaces::kText + 2 * TextPlaces::kDisc);
  // With a bound, counting may stop early, so the result is at least the bound but need not be the
  // full sum.
  EXPECT_GE(places.Overlaps(question, 2), 2);
  EXPECT_TRUE(places.Free({400, 400, 50, 50}));
  EXPECT_FALSE(places.Free({299, 39, 5, 5}));
}

// Where one place is clearer than the others it is chosen; where every place lies under many
// labels, the first place is taken, and placing a crowd of labels does not slow with it.
TEST(TextPlaces, LeastCoveredPlaceAndACrowd) {
  const PixelRect plot{0, 0, 1000, 1000};
  const auto around = [](double x, double y) {
    std::array<PixelRect, 8> boxes;
    // Eight places in rows of three, 30 pixels apart across and 12 down, the first at (x, y)
    // itself.
    for (int k = 0; k < 8; ++k) boxes[k] = {x + (k % 3) * 30.0, y + (k / 3) * 12.0, 80, 12};
    return boxes;
  };
  TextPlaces places;
  std::array<PixelRect, 8> boxes;
  for (int k = 0; k < 8; ++k) boxes[k] = {100 + k * 100.0, 100, 80, 12};
  for (int k = 0; k < 8; ++k)
    if (k != 5) places.Take(boxes[k], TextPlaces::kDisc);
  const PixelRect clear = LeastCovered(places, plot, boxes);
  EXPECT_EQ(clear.left, boxes[5].left);
  EXPECT_EQ(clear.top, boxes[5].top);

  TextPlaces crowd;
  // These boxes span 90 to 290 by 90 to 150 and hold all eight places, which reach to 240 by 136,
  // so every place is equally covered.
  for (int i = 0; i < 20; ++i) crowd.Take({90, 90, 200, 60});
  const PixelRect first = LeastCovered(crowd, plot, around(100, 100));
  EXPECT_EQ(first.left, 100);
  EXPECT_EQ(first.top, 100);

  // A hundred thousand labels on one chart, all over each other: each is placed after looking
  // at no more than a crowd's worth of its neighbours.
  TextPlaces many;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 100'000; ++i) {
    // The products are taken in 64 bits because 99 999 * 104 729 overflows a 32-bit int. The
    // remainders repeat after 400 steps, so 400 positions are used 250 times each, and with x and
    // y below 700 every box stays inside the plot.
    const double x = 300 + (i * std::int64_t{7919}) % 400,
                 y = 300 + (i * std::int64_t{104729}) % 400;
    many.Take(LeastCovered(many, plot, around(x, y)));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
}  // namespace zarnak

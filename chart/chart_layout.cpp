/*
 * Turns a ChartRequest into a ChartLayout, a plain record of pixel positions, texts and sizes for
 * the painter to draw. LayOutChart fixes the plot's rectangle first, then the centre, then the
 * scale that fits the field's outline. The steps after that project sky positions through ToPixel
 * and so need those three set. They add to the shared layout in turn: outline, grid, stars,
 * targets, scale bar and title. Stars are kept as an order of indices, and PlaceStar works out one
 * star's disc from that order when asked. ChartFieldProblem belongs before the layout, which takes
 * a drawable field for granted.
 */
#include "chart/chart_layout.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>

namespace zarnak {

namespace {

constexpr double kRadian = std::numbers::pi / 180.0;
constexpr const char* kDegreeSign = "\xC2\xB0";

// Right ascension difference b - a folded into (-180, 180].
double RaOffset(double a, double b) {
  // fmod keeps the sign of its first operand, so d lies between -360 and 360 and one turn either
  // way is enough. From 350 to 10 the difference is -340, which becomes 20.
  double d = std::fmod(b - a, 360.0);
  if (d <= -180) d += 360;
  if (d > 180) d -= 360;
  return d;
}

// `value` with up to `decimals` decimals, trailing zeros dropped; always a "." whatever the
// locale.
std::string Number(double value, int decimals) {
  // Formatting with to_chars keeps the locale out of it; the buffer is ample for the angles
  // printed here.
  char text[64];
  const auto end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
  std::string s(text, end);
  // Zeros are dropped only behind a point: "12.50" becomes "12.5", while "80" printed with no
  // decimals must not shrink to "8".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A small negative value can round to "-0.0", which the trimming above leaves as "-0".
  return s == "-0" ? "0" : s;
}

// Pads values from 0 to 9. The sign must be handled by the caller, since a negative value would
// get its zero in front of the minus. Values of 100 and more keep all their digits.
std::string TwoDigits(long long value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}

// ---- The field ----------------------------------------------------------------------------

// The outline of the field on the sky: the cones' circles, or the rectangle's edges (the
// parallels are curves, the meridians straight), as densely sampled polylines.
std::vector<std::vector<SkyPoint>> FieldOutline(const ChartRequest& request) {
  std::vector<std::vector<SkyPoint>> outline;
  // Both ends are sampled, so a line has 181 points and a circle closes on its first one.
  constexpr int kSteps = 180;
  for (const ChartCone& cone : request.cones) {
    std::vector<SkyPoint>& circle = outline.emplace_back();
    for (int i = 0; i <= kSteps; ++i)
      circle.push_back(OffsetPoint(cone.centre, cone.radius, 360.0 * i / kSteps));
  }
  if (request.rectangle) {
    const ChartRectangle& r = *request.rectangle;
    // A rectangle crossing 0 h has raLow above raHigh: 350 to 10 gives -340, so a span of 20. Its
    // samples then run from 350 to 370 without a jump.
    double span = r.raHigh - r.raLow;
    if (span < 0) span += 360;
    const bool ring = span >= 360;
    auto parallel = [&](double dec) {
      std::vector<SkyPoint>& line = outline.emplace_back();
      for (int i = 0; i <= kSteps; ++i) line.push_back({r.raLow + span * i / kSteps, dec});
    };
    auto meridian = [&](double ra) {
      std::vector<SkyPoint>& line = outline.emplace_back();
      for (int i = 0; i <= kSteps; ++i)
        line.push_back({ra, r.decLow + (r.decHigh - r.decLow) * i / kSteps});
    };
    // At a pole the parallel shrinks to a point, so there is no edge to draw there.
    if (r.decLow > -90) parallel(r.decLow);
    if (r.decHigh < 90) parallel(r.decHigh);
    // A whole ring has no sides: its two meridians would be one line through the middle of the
    // field.
    if (!ring) {
      meridian(r.raLow);
      meridian(r.raHigh);
    }
  }
  return outline;
}

// ---- The grid -----------------------------------------------------------------------------

// The part of the sky that the plot shows.
struct SkyRange {
  // The limits start reversed, so that the first point taken replaces all of them.
  double decMin = 90, decMax = -90;
  double raOffsetMin = 180, raOffsetMax = -180;  // from the centre's right ascension
  bool poleInView = false;
};

// Finds the ranges of declination and right ascension inside the plot by sampling its border. The
// half sizes are in units of the tangent plane, not in pixels or degrees. Right ascension is
// measured as an offset from the centre, so a plot across 0 h still gives one unbroken range.
SkyRange VisibleSky(SkyPoint centre, double halfWidth, double halfHeight) {
  SkyRange range;
  constexpr int kSteps = 64;
  auto take = [&](double xi, double eta) {
    const SkyPoint p = InverseGnomonic(centre, {xi, eta});
    range.decMin = std::min(range.decMin, p.dec);
    range.decMax = std::max(range.decMax, p.dec);
    const double offset = RaOffset(centre.ra, p.ra);
    range.raOffsetMin = std::min(range.raOffsetMin, offset);
    range.raOffsetMax = std::max(range.raOffsetMax, offset);
  };
  for (int i = 0; i <= kSteps; ++i) {
    // f runs from -1 to 1, so each of the four sides is sampled from corner to corner.
    const double f = -1 + 2.0 * i / kSteps;
    take(f * halfWidth, halfHeight);
    take(f * halfWidth, -halfHeight);
    take(halfWidth, f * halfHeight);
    take(-halfWidth, f * halfHeight);
  }
  // Declination and right ascension have no extreme inside a region without a pole, so the
  // border gives them; a pole inside the plot brings every right ascension.
  for (double pole : {90.0, -90.0}) {
    // A pole may have no image in the projection, and then it cannot be in view.
    const auto p = Gnomonic(centre, {0, pole});
    if (p && std::abs(p->xi) <= halfWidth && std::abs(p->eta) <= halfHeight) {
      range.poleInView = true;
      (pole > 0 ? range.decMax : range.decMin) = pole;
      range.raOffsetMin = -180;
      range.raOffsetMax = 180;
    }
  }
  return range;
}

// The step of `steps` nearest to `wanted` by ratio.
long long NiceStep(double wanted, std::initializer_list<long long> steps) {
  // Comparing logarithms measures distance by ratio. For 1440, the step 1200 is off by a factor of
  // 1.2 and 1800 by 1.25, so 1200 wins. On a tie the step listed first stays. `wanted` must be
  // above zero.
  long long best = *steps.begin();
  for (long long s : steps)
    if (std::abs(std::log(s / wanted)) < std::abs(std::log(best / wanted))) best = s;
  return best;
}

// Declination steps in arcseconds, right-ascension steps in seconds of time.
long long DecStep(double viewHeightDegrees) {
  // Aims at some five parallels over the height of the view: 2 degrees give 7200 / 5 = 1440
  // arcseconds, and so a step of 1200, which is 20 arcminutes.
  return NiceStep(viewHeightDegrees * 3600 / 5,
                  {1,   2,   5,    10,   15,   20,   30,    60,    120,   300,
                   600, 900, 1200, 1800, 3600, 7200, 18000, 36000, 54000, 108000});
}
// Chooses meridians about as far apart on the sky as the parallels. One second of time is 15
// arcseconds at the equator and shrinks with the cosine of the declination: for a step of 1200 at
// declination 60, 1200 / 15 / 0.5 = 160, nearest to 120. With a pole in view a fixed two hours
// give 12 meridians. Each step divides a day of 86400 seconds evenly, which LayOutGrid needs to
// count the meridians round a pole.
long long RaStep(long long decStepArcsec, double centreDec, bool poleInView) {
  if (poleInView) return 7200;
  // The floor on the cosine keeps the quotient finite when the centre is at a pole or next to it.
  const double wanted = decStepArcsec / 15.0 / std::max(std::cos(centreDec * kRadian), 1e-3);
  return NiceStep(wanted, {1, 2, 5, 10, 15, 20, 30, 60, 120, 300, 600, 900, 1200, 1800, 3600, 7200,
                           10800, 21600});
}

// The sign is written apart from the digits, so that -1800 arcseconds reads -00°30' and keeps its
// minus. Minutes and seconds are left out where the step makes them zero on every line: steps from
// 3600 up are whole degrees, and those from 60 up whole minutes.
std::string DecGridText(long long arcsec, long long step) {
  const long long a = std::llabs(arcsec);
  std::string text = (arcsec < 0 ? "-" : "+") + TwoDigits(a / 3600) + kDegreeSign;
  if (step < 3600) text += TwoDigits(a / 60 % 60) + "'";
  if (step < 60) text += TwoDigits(a % 60) + "\"";
  return text;
}
// Expects seconds already wrapped into one day, from 0 to 86399. Fields that the step keeps at
// zero are left out, as in DecGridText.
std::string RaGridText(long long seconds, long long step) {
  std::string text = TwoDigits(seconds / 3600) + "h";
  if (step < 3600) text += TwoDigits(seconds / 60 % 60) + "m";
  if (step < 60) text += TwoDigits(seconds % 60) + "s";
  return text;
}

// Projects a sky polyline into pixels, broken where a point has no image or lies far
// outside the plot (the painter clips the rest).
std::vector<Polyline> ProjectPolyline(const ChartLayout& layout, const std::vector<SkyPoint>& sky) {
  // There is always a last piece to append to. A new one is begun only when the last holds points,
  // so a long run of unusable points leaves a single empty piece, erased at the end with the
  // pieces of one point.
  std::vector<Polyline> pieces(1);
  const PixelRect& plot = layout.plot;
  // The reach extends one plot size beyond the frame on every side. Points just outside must stay,
  // because a segment needs its outer end for AddCrossings to find where it meets the frame.
  const PixelRect reach{plot.left - plot.width, plot.top - plot.height, 3 * plot.width,
                        3 * plot.height};
  for (const SkyPoint& s : sky) {
    const auto p = layout.ToPixel(s);
    if (p && reach.Contains(*p)) {
      pieces.back().push_back(*p);
    } else if (!pieces.back().empty()) {
      pieces.emplace_back();
    }
  }
  std::erase_if(pieces, [](const Polyline& p) { return p.size() < 2; });
  return pieces;
}

// Where a polyline crosses the edges of the plot's frame.
void AddCrossings(const PixelRect& plot, const Polyline& line, const std::string& text,
                  bool preferTopBottom, std::vector<GridLabel>& labels) {
  // Crossings are gathered in two groups: meridians prefer the top and bottom edges, parallels the
  // left and right ones.
  std::vector<GridLabel> preferred, others;
  // A point exactly on the frame is the crossing of the segment it starts (the one it ends is
  // skipped, so that no crossing counts twice), or of the line's last segment, which it ends.
  auto check = [&](PixelPoint p, PixelPoint q, Edge edge, bool last) {
    const bool vertical = edge == Edge::Left || edge == Edge::Right;
    const double at = edge == Edge::Left    ? plot.left
                      : edge == Edge::Right ? plot.right()
                      : edge == Edge::Top   ? plot.top
                                            : plot.bottom();
    const double a = vertical ? p.x : p.y, b = vertical ? q.x : q.y;
    // No crossing when both ends lie on the same side of the edge. A segment running along the
    // edge's direction (a == b) is skipped too, as it would divide by zero below.
    if ((a - at) * (b - at) > 0 || a == b || (b == at && !last)) return;
    // The share of the segment before the crossing: from 90 to 110 with the edge at 100, t is 0.5.
    const double t = (at - a) / (b - a);
    const PixelPoint c =
        vertical ? PixelPoint{at, p.y + t * (q.y - p.y)} : PixelPoint{p.x + t * (q.x - p.x), at};
    // The test so far was against the edge's endless line; the crossing counts only on the part
    // that belongs to the frame.
    const bool inside = vertical ? c.y >= plot.top && c.y <= plot.bottom()
                                 : c.x >= plot.left && c.x <= plot.right();
    if (!inside) return;
    (vertical != preferTopBottom ? preferred : others).push_back({text, c, edge});
  };
  for (std::size_t i = 1; i < line.size(); ++i)
    for (Edge edge : {Edge::Left, Edge::Right, Edge::Top, Edge::Bottom})
      check(line[i - 1], line[i], edge, i + 1 == line.size());
  // The other edges serve only when the preferred ones have no crossing, so a parallel that leaves
  // through the top alone still gets its label.
  const std::vector<GridLabel>& chosen = preferred.empty() ? others : preferred;
  labels.insert(labels.end(), chosen.begin(), chosen.end());
}

// Adds the grid lines and their labels to a layout whose plot, origin, centre and scale are set.
// The visible sky bounds the lines, the height of the view gives the declination step, and that
// step gives the one in right ascension.
void LayOutGrid(ChartLayout& layout) {
  const double halfWidth = layout.plot.width / 2 / layout.scale;
  const double halfHeight = layout.plot.height / 2 / layout.scale;
  const SkyRange sky = VisibleSky(layout.centre, halfWidth, halfHeight);
  // On the tangent plane a distance is the tangent of the angle from the centre, so the arctangent
  // turns half the height back into an angle.
  const double viewHeight = 2 * std::atan(halfHeight) / kRadian;
  const long long decStep = DecStep(viewHeight);
  const long long raStep = RaStep(decStep, layout.centre.dec, sky.poleInView);
  constexpr int kSteps = 360;

  // Projects one line, labels it where it meets the frame, and keeps it if anything of it can be
  // drawn.
  auto addLine = [&](bool rightAscension, const std::vector<SkyPoint>& points,
                     const std::string& text) {
    GridLine line{rightAscension, ProjectPolyline(layout, points)};
    // The number of labels before the line's pieces are checked tells afterwards whether any of
    // them crossed the frame.
    const std::size_t before = layout.gridLabels.size();
    for (const Polyline& piece : line.pieces)
      AddCrossings(layout.plot, piece, text, rightAscension, layout.gridLabels);
    if (layout.gridLabels.size() == before && !line.pieces.empty()) {
      const Polyline& piece = line.pieces.front();
      // Pixel y grows downwards, so the largest y is the lowest point.
      const PixelPoint lowest = *std::max_element(
          piece.begin(), piece.end(), [](PixelPoint a, PixelPoint b) { return a.y < b.y; });
      // The pieces reach beyond the plot, so a line without crossings may lie wholly outside it;
      // such a line gets no label.
      if (layout.plot.Contains(lowest)) layout.gridLabels.push_back({text, lowest, Edge::Inside});
    }
    if (!line.pieces.empty()) layout.grid.push_back(std::move(line));
  };

  // Lines are counted in whole steps from declination 0, rounding inwards at both ends: a view
  // from -0.5 to 0.5 degrees with a step of 600 arcseconds gives k from -3 to 3.
  const long long decFirst = static_cast<long long>(std::ceil(sky.decMin * 3600 / decStep));
  const long long decLast = static_cast<long long>(std::floor(sky.decMax * 3600 / decStep));
  for (long long k = decFirst; k <= decLast; ++k) {
    const long long arcsec = k * decStep;
    // The poles themselves have no parallel to draw.
    if (std::llabs(arcsec) >= 90 * 3600) continue;
    std::vector<SkyPoint> points;
    for (int i = 0; i <= kSteps; ++i)
      points.push_back(
          {layout.centre.ra + sky.raOffsetMin + (sky.raOffsetMax - sky.raOffsetMin) * i / kSteps,
           arcsec / 3600.0});
    addLine(false, points, DecGridText(arcsec, decStep));
  }

  // Right ascension in seconds of time: 240 to the degree.
  const double raFrom = (layout.centre.ra + sky.raOffsetMin) * 240;
  const double raTo = (layout.centre.ra + sky.raOffsetMax) * 240;
  // These counts may be negative or pass a whole day where the view crosses 0 h. They stay
  // unwrapped, so that the loop runs over one rising range.
  long long raFirst = static_cast<long long>(std::ceil(raFrom / raStep));
  long long raLast = static_cast<long long>(std::floor(raTo / raStep));
  // With a pole in view the range is a full day, and counting both ends would draw one meridian
  // twice: around 0 h, k would run from -6 to 6, and it stops at 5.
  if (sky.poleInView) raLast = raFirst + 86400 / raStep - 1;  // each meridian once
  // The meridians run a step past the visible declinations (not past a pole), so that the one
  // through the centre, whose ends the frame's top and bottom give, crosses the frame there
  // rather than end on it, or just inside it by a rounding.
  const double decPad = (sky.decMax - sky.decMin) / kSteps;
  const double meridianFrom = std::max(-90.0, sky.decMin - decPad);
  const double meridianTo = std::min(90.0, sky.decMax + decPad);
  for (long long k = raFirst; k <= raLast; ++k) {
    // % keeps the sign of a negative number, hence the second wrap: -240 seconds become 86160,
    // labelled 23h56m at a step of 60.
    const long long seconds = ((k * raStep) % 86400 + 86400) % 86400;
    std::vector<SkyPoint> points;
    for (int i = 0; i <= kSteps; ++i)
      points.push_back({seconds / 240.0, meridianFrom + (meridianTo - meridianFrom) * i / kSteps});
    addLine(true, points, RaGridText(seconds, raStep));
  }
}

// ---- Stars, key, scale bar, title -----------------------------------------------------------

void LayOutStars(const ChartStarSource& stars, int labels, ChartLayout& layout) {
  double brightest = 0, faintest = 0;
  bool any = false;
  for (std::size_t i = 0; i < stars.size(); ++i) {
    const double m = stars.Magnitude(i);
    // Unreliable magnitudes must not stretch the range from which the disc sizes and the key are
    // made.
    if (m > kUnreliableMagnitude) continue;
    brightest = any ? std::min(brightest, m) : m;
    faintest = any ? std::max(faintest, m) : m;
    any = true;
  }
  // The stars with an image; the N brightest of them labelled: reliable magnitudes first,
  // brightest first, then in listed order. A compact store hands them on in that order already.
  std::vector<std::uint32_t>& order = layout.starOrder;
  order.reserve(stars.size());
  for (std::size_t i = 0; i < stars.size(); ++i)
    if (layout.ToPixel(stars.Position(i))) order.push_back(static_cast<std::uint32_t>(i));
  // Pairs compare their first members first, and false sorts before true, so every reliable star
  // precedes the unreliable ones whatever the magnitudes say.
  auto key = [&](std::uint32_t i) {
    const double m = stars.Magnitude(i);
    return std::pair{m > kUnreliableMagnitude, m};
  };
  const auto before = [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); };
  // Checking first spares an ordered source the sort, and the buffer that a stable sort may
  // allocate. Stability is what keeps equal magnitudes in listed order.
  if (!std::is_sorted(order.begin(), order.end(), before))
    std::stable_sort(order.begin(), order.end(), before);
  // A negative number of labels counts as none, and more labels than stars as all of them.
  layout.labelledStars = std::min(order.size(), static_cast<std::size_t>(std::max(labels, 0)));
  layout.discs = DiscScaleFor(brightest, faintest, layout.size, order.size(),
                              layout.plot.width * layout.plot.height);

  // The key needs a reliable magnitude. The disc scale is set before this return, because
  // PlaceStar takes the size of the unreliable stars' circles from it.
  if (!any) return;
  // Whole magnitudes across the range for the footer, at most five; the two ends when the
  // range holds fewer than two.
  const double first = std::ceil(brightest), last = std::floor(faintest);
  // From 10.3 to 19.6 the whole magnitudes are 11 to 19, and ceil(8 / 4) = 2 gives 11, 13, 15, 17
  // and 19.
  const double step = std::max(1.0, std::ceil((last - first) / 4));
  if (last - first >= 1) {
    for (double m = first; m <= last + 1e-9; m += step)
      layout.key.push_back({m, layout.discs.Radius(m)});
  } else {
    // From 14.2 to 15.8 only 15 is whole, so the two ends are shown; when all magnitudes are
    // equal, one disc is enough.
    layout.key.push_back({brightest, layout.discs.Radius(brightest)});
    if (faintest > brightest) layout.key.push_back({faintest, layout.discs.Radius(faintest)});
  }
}

// Picks the longest listed length that fits into a quarter of the plot's width. The list must
// rise, since the search stops at the first length that is too long.
void LayOutScaleBar(ChartLayout& layout) {
  constexpr std::array<double, 19> kArcmin = {0.1, 0.2, 0.5, 1,   2,   5,    10,   15,   20,  30,
                                              60,  120, 300, 600, 900, 1200, 1800, 2400, 3600};
  const double room = layout.plot.width / 4;
  for (double arcmin : kArcmin) {
    // The bar's length is that of an arc starting at the chart's centre, where the projection's
    // scale is exact.
    const double pixels = std::tan(arcmin / 60 * kRadian) * layout.scale;
    // The shortest length is taken even if it does not fit, so that there is always a bar.
    if (pixels > room && layout.scaleBarArcmin > 0) break;
    layout.scaleBarArcmin = arcmin;
    layout.scaleBarPixels = pixels;
  }
}

// Describes the field in arcminutes. A rectangle's width is its span in right ascension shrunk by
// the cosine of the centre's declination: 2 degrees at declination 60 are 60 arcminutes. Without a
// rectangle there must be at least one cone, and the first one supplies the radius.
std::string FieldText(const ChartRequest& request, SkyPoint centre) {
  if (request.rectangle) {
    const ChartRectangle& r = *request.rectangle;
    double span = r.raHigh - r.raLow;
    if (span < 0) span += 360;
    const double width = std::min(span, 360.0) * std::cos(centre.dec * kRadian) * 60;
    return "field " + Number(width, 1) + "' x " + Number((r.decHigh - r.decLow) * 60, 1) + "'";
  }
  const std::string radius = "radius " + Number(request.cones.front().radius * 60, 2) + "'";
  if (request.cones.size() == 1) return radius;
  return std::to_string(request.cones.size()) + " targets, " + radius + " each";
}

std::string Title(const ChartRequest& request, std::size_t n, SkyPoint centre) {
  return "Centre " + RightAscensionText(centre.ra) + "  " + DeclinationText(centre.dec) + "   " +
         FieldText(request, centre) + "   " +
         (request.band == ChartBand::Blue ? "blue (B)" : "red (R)") + " magnitudes   " +
         std::to_string(n) + (n == 1 ? " star" : " stars");
}

}  // namespace

// list_ is declared before source_ and so exists when source_ is bound to it. Both refer to data
// held elsewhere: the request, and its starSource if set, must outlive this object.
ChartStarsOf::ChartStarsOf(const ChartRequest& request)
    : list_(request.stars, request.band),
      source_(request.starSource != nullptr ? *request.starSource : list_) {}

// k counts along starOrder and must be below its size. Only stars with an image are in that order,
// so the fallback point is not used as long as the source and the layout are those of LayOutStars.
// A star of unreliable magnitude gets a fixed radius, one pixel above the smallest disc.
PlacedStar PlaceStar(const ChartStarSource& stars, const ChartLayout& layout, std::size_t k) {
  const std::size_t i = layout.starOrder[k];
  const double m = stars.Magnitude(i);
  const bool reliable = m <= kUnreliableMagnitude;
  return {layout.ToPixel(stars.Position(i)).value_or(PixelPoint{}),
          reliable ? layout.discs.Radius(m) : layout.discs.smallest + 1, reliable,
          k < layout.labelledStars, i};
}

std::vector<PlacedStar> PlacedStars(const ChartRequest& request, const ChartLayout& layout) {
  const ChartStarsOf stars(request);
  std::vector<PlacedStar> placed;
  for (std::size_t k = 0; k < layout.starOrder.size(); ++k)
    placed.push_back(PlaceStar(stars.get(), layout, k));
  return placed;
}

std::optional<PixelPoint> ChartLayout::ToPixel(SkyPoint p) const {
  const auto t = Gnomonic(centre, p);
  if (!t) return std::nullopt;
  return ToPixel(*t);
}

SkyPoint ChartCentre(const ChartRequest& request) {
  if (request.rectangle) {
    const ChartRectangle& r = *request.rectangle;
    double span = r.raHigh - r.raLow;
    if (span < 0) span += 360;
    // Centring on the pole lets a polar cap be seen whole. A ring reaching both poles takes the
    // north one, and ChartFieldProblem then refuses it, as the other pole is 180 degrees away.
    if (span >= 360 && r.decHigh >= 90) return {0, 90};
    if (span >= 360 && r.decLow <= -90) return {0, -90};
    // The middle may pass 360 and is folded back: 350 to 10 gives 350 + 10 = 360, so 0.
    return {std::fmod(r.raLow + span / 2, 360.0), (r.decLow + r.decHigh) / 2};
  }
  if (request.cones.size() == 1) return request.cones.front().centre;
  // Adding up unit vectors avoids the break at 0 h: cones at right ascension 359 and 1 have their
  // mean at 0, not at 180.
  double x = 0, y = 0, z = 0;
  for (const ChartCone& cone : request.cones) {
    const double ra = cone.centre.ra * kRadian, dec = cone.centre.dec * kRadian;
    x += std::cos(dec) * std::cos(ra);
    y += std::cos(dec) * std::sin(ra);
    z += std::sin(dec);
  }
  double ra = std::atan2(y, x) / kRadian;
  if (ra < 0) ra += 360;
  // A tiny negative angle plus 360 can round to 360 itself, which is returned as 0. The sum needs
  // no scaling to unit length, as atan2 depends only on the ratio of its arguments.
  return {ra < 360 ? ra : 0, std::atan2(z, std::hypot(x, y)) / kRadian};
}

std::optional<std::string> ChartFieldProblem(const ChartRequest& request) {
  // Must come first, since neither ChartCentre nor the outline has anything to work on without a
  // field.
  if (!request.rectangle && request.cones.empty()) return "there is no field to chart";
  const SkyPoint centre = ChartCentre(request);
  // The outline leaves out what is not drawn (a pole's parallel, a ring's meridians), which is
  // still part of the field: the field's farthest point may be a pole, or on a ring's edge.
  std::vector<std::vector<SkyPoint>> edges = FieldOutline(request);
  if (request.rectangle) {
    for (const double pole : {-90.0, 90.0})
      if (request.rectangle->decLow <= pole && pole <= request.rectangle->decHigh)
        edges.push_back({{0, pole}});
  }
  // The small slack accepts a field of exactly the widest radius despite rounding. A ring around
  // the equator is refused here: its centre is at right ascension 180, and its edges run right
  // round the sky.
  for (const auto& line : edges)
    for (const SkyPoint& p : line)
      if (AngularDistance(centre, p) > kWidestFieldRadius + 1e-9)
        return "the field reaches more than " + Number(kWidestFieldRadius, 0) +
               " degrees from its centre, too far for one chart";
  return std::nullopt;
}

double DiscScale::Radius(double m) const {
  // With one magnitude, or none, there is no range to divide by, and the middle size serves for
  // all.
  if (!(faintest > brightest)) return (largest + smallest) / 2;
  // Magnitudes fall as brightness rises, hence the difference from the faintest: between 10 and
  // 20, a star of 15 gives 0.5. Values outside the range keep the size of the nearer end.
  const double f = std::clamp((faintest - m) / (faintest - brightest), 0.0, 1.0);
  return smallest + (largest - smallest) * f;
}

DiscScale DiscScaleFor(double brightest, double faintest, int size, std::size_t count,
                       double plotArea) {
  // The mean distance between neighbours, were the stars spread evenly over the plot.
  const double spacing = std::sqrt(plotArea / static_cast<double>(std::max<std::size_t>(count, 1)));
  // On a chart of 1000 pixels with a plot of 640 000 square pixels, 100 stars are 80 apart and get
  // discs of 12 down to 2. With 640 000 stars the spacing is 1, and the discs shrink to 1.5 and
  // 0.6. The bound of 0.4 keeps the smallest clearly below the largest.
  const double largest = std::min(size * 0.012, std::max(1.5, 0.5 * spacing));
  const double smallest = std::min(std::max(1.2, size * 0.002), 0.4 * largest);
  return {brightest, faintest, largest, smallest};
}

ChartLayout LayOutChart(const ChartRequest& request) {
  ChartLayout layout;
  const int size = layout.size = request.size;
  layout.titleFont = std::max(11.0, size * 0.02);
  layout.labelFont = std::max(10.0, size * 0.016);
  layout.starLabelFont = std::max(9.0, size * 0.013);
  // The margins follow the fonts, which have lower limits for small charts. At 1000 pixels the
  // label font is 16 and the title font 20, which leaves a plot of 824 by 832.8.
  const double side = layout.labelFont * 5.5;
  const double top = layout.titleFont * 2.2 + layout.labelFont * 1.6;
  const double bottom = layout.labelFont * 1.6 + layout.labelFont * 4.5;
  layout.plot = {side, top, size - 2 * side, size - top - bottom};
  layout.origin = {layout.plot.left + layout.plot.width / 2,
                   layout.plot.top + layout.plot.height / 2};
  layout.centre = ChartCentre(request);

  // The scale that fits the field's outline into the plot, with a little room around it.
  double halfX = 1e-7, halfY = 1e-7;
  // The half sizes start just above zero, so that a field of radius 0 still gives a finite scale.
  const auto outline = FieldOutline(request);
  for (const auto& line : outline)
    for (const SkyPoint& s : line)
      if (const auto p = Gnomonic(layout.centre, s)) {
        halfX = std::max(halfX, std::abs(p->xi));
        halfY = std::max(halfY, std::abs(p->eta));
      }
  // One scale serves both axes, the smaller of the two, so that shapes are kept. Halving matches
  // the whole plot to half sizes; 1.08 leaves the outline some 93 % of the tighter side.
  layout.scale = std::min(layout.plot.width / halfX, layout.plot.height / halfY) / 2 / 1.08;
  for (const auto& line : outline)
    for (Polyline& piece : ProjectPolyline(layout, line))
      layout.outline.push_back(std::move(piece));

  LayOutGrid(layout);
  const ChartStarsOf stars(request);
  LayOutStars(stars.get(), request.labels, layout);
  // A target without an image still gets an entry in both lists, a placeholder point marked as not
  // shown, so that indices keep matching those of the request.
  for (const ChartTarget& target : request.targets) {
    const auto at = layout.ToPixel(target.position);
    layout.targets.push_back(at.value_or(PixelPoint{}));
    layout.targetShown.push_back(at && layout.plot.Contains(*at));
  }
  LayOutScaleBar(layout);
  // The title counts all stars of the source, also those without an image.
  layout.title = Title(request, stars.get().size(), layout.centre);
  return layout;
}

std::string RightAscensionText(double raDegrees) {
  // Rounding to tenths of a second before splitting lets a carry run through all fields: 359.99999
  // degrees round to 864000 tenths, a whole day, and read 00h 00m 00.0s instead of showing 60
  // seconds.
  long long tenths = std::llround(raDegrees / 15 * 36000) % 864000;
  if (tenths < 0) tenths += 864000;
  const long long s = tenths / 10;
  return TwoDigits(s / 3600) + "h " + TwoDigits(s / 60 % 60) + "m " + TwoDigits(s % 60) + "." +
         std::to_string(tenths % 10) + "s";
}

std::string DeclinationText(double decDegrees) {
  // Rounded to whole arcseconds before splitting, for the same reason. The minus is written only
  // if something is left after rounding: -0.0001 degrees is 0.36 arcseconds and reads as +00° 00'
  // 00".
  const long long a = std::llround(std::abs(decDegrees) * 3600);
  return (decDegrees < 0 && a > 0 ? "-" : "+") + TwoDigits(a / 3600) + kDegreeSign + " " +
         TwoDigits(a / 60 % 60) + "' " + TwoDigits(a % 60) + "\"";
}

}  // namespace zarnak

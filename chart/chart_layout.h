// What a finder chart shows and where, in pixels, before anything is drawn: the field, the
// chart's centre and scale, the outline of the field, the grid of right ascension and
// declination, the scale bar, the title and every star's disc. Plain C++; chart_painter.h draws it.
//
// The chart is a square of `size` pixels: a title line along the top, the plot in the middle
// (the gnomonic projection around the field's centre, north up and east left), the grid's
// labels outside the plot's frame, and a footer with the scale bar, the disc sizes and the
// compass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chart/projection.h"

namespace zarnak {

// One listed star. A magnitude above 25.0 is unreliable (the row shows "--,-").
struct ChartStar {
  SkyPoint position;
  double blueMag = 0;
  double redMag = 0;
  std::string id;  // zone and record, e.g. 0900-00012345
};

enum class ChartBand { Blue, Red };

// The stars of a chart in the order listed, as the layout and the painter read them: the
// request's own list of ChartStar, or a compact store of the caller's for charts of millions
// of stars, which holds no more than their places.
class ChartStarSource {
 public:
  virtual ~ChartStarSource() = default;
  virtual std::size_t size() const = 0;
  virtual SkyPoint Position(std::size_t i) const = 0;
  // The magnitude in the chart's band.
  virtual double Magnitude(std::size_t i) const = 0;
  // Asked only of the labelled stars.
  virtual std::string Id(std::size_t i) const = 0;
};

struct ChartTarget {
  std::string name;
  SkyPoint position;
};

// A cone: every star within `radius` degrees of `centre`.
struct ChartCone {
  SkyPoint centre;
  double radius = 0;
};

// A rectangle of right ascension and declination, in degrees. raLow > raHigh crosses 0 h;
// raLow 0 and raHigh 360 is the whole ring.
struct ChartRectangle {
  double raLow = 0, raHigh = 0;
  double decLow = 0, decHigh = 0;
};

struct ChartRequest {
  // The field: one rectangle, or one or more cones (one per target of a target list).
  std::optional<ChartRectangle> rectangle;
  std::vector<ChartCone> cones;
  std::vector<ChartStar> stars;  // in the order listed
  // When set, the stars drawn instead of `stars`; it must outlive the drawing.
  const ChartStarSource* starSource = nullptr;
  std::vector<ChartTarget> targets;
  ChartBand band = ChartBand::Red;
  int labels = 0;   // identifiers written beside this many of the brightest stars
  int size = 1000;  // pixels along each side
};

inline constexpr int kSmallestChart = 200;
inline constexpr int kLargestChart = 8000;
// The farthest a field may reach from the chart's centre: beyond it the projection stretches
// the sky past use (at 90 degrees, to infinity).
inline constexpr double kWidestFieldRadius = 80;

inline constexpr double kUnreliableMagnitude = 25.0;  // above it, a magnitude is unreliable

struct PixelPoint {
  double x = 0;
  double y = 0;
};
using Polyline = std::vector<PixelPoint>;

struct PixelRect {
  double left = 0, top = 0, width = 0, height = 0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
  bool Contains(PixelPoint p) const {
    return p.x >= left && p.x <= right() && p.y >= top && p.y <= bottom();
  }
};

// Inside: a line that never leaves the plot (a parallel circling a pole in the plot), labelled
// at its lowest point.
enum class Edge { Left, Right, Top, Bottom, Inside };

// Where a grid line leaves the plot, and the label it gets there.
struct GridLabel {
  std::string text;
  PixelPoint at;
  Edge edge;
};

struct GridLine {
  bool rightAscension = false;   // a meridian; otherwise a parallel of declination
  std::vector<Polyline> pieces;  // broken where the line leaves the drawable sky
};

// The stars of a request as a source: its starSource, or its own list.
class ChartStarsOf {
 public:
  explicit ChartStarsOf(const ChartRequest& request);
  ChartStarsOf(const ChartStarsOf&) = delete;
  ChartStarsOf& operator=(const ChartStarsOf&) = delete;
  const ChartStarSource& get() const { return source_; }

 private:
  class List : public ChartStarSource {
   public:
    List(const std::vector<ChartStar>& stars, ChartBand band) : stars_(stars), band_(band) {}
    std::size_t size() const override { return stars_.size(); }
    SkyPoint Position(std::size_t i) const override { return stars_[i].position; }
    double Magnitude(std::size_t i) const override {
      return band_ == ChartBand::Blue ? stars_[i].blueMag : stars_[i].redMag;
    }
    std::string Id(std::size_t i) const override { return stars_[i].id; }

   private:
    const std::vector<ChartStar>& stars_;
    ChartBand band_;
  };
  List list_;
  const ChartStarSource& source_;
};

// A star as it is drawn, worked out from its source when it is drawn, so that a chart of
// millions of stars holds no more than their order.
struct PlacedStar {
  PixelPoint at;
  double radius = 0;     // disc radius in pixels
  bool reliable = true;  // false: drawn as a small open circle
  bool labelled = false;
  std::size_t index = 0;  // into the request's stars
};

// How a disc's radius follows its star's magnitude: `largest` pixels at the brightest charted
// magnitude down to `smallest` at the faintest, linear in the magnitude, so that the area grows
// with the brightness.
struct DiscScale {
  double brightest = 0, faintest = 0;  // magnitudes
  double largest = 0, smallest = 0;    // pixels
  double Radius(double m) const;
};

struct MagnitudeKey {
  double magnitude = 0;
  double radius = 0;
};

struct ChartLayout {
  int size = 0;
  SkyPoint centre;
  PixelRect plot;
  PixelPoint origin;  // the image of the centre
  double scale = 0;   // pixels per unit of the tangent plane
  std::string title;
  std::vector<Polyline> outline;
  std::vector<GridLine> grid;
  std::vector<GridLabel> gridLabels;
  // The stars with an image, as indices of the request's stars, brightest first (fainter discs
  // go over them); the first `labelledStars` of them are labelled.
  std::vector<std::uint32_t> starOrder;
  std::size_t labelledStars = 0;
  std::vector<PixelPoint> targets;  // parallel to ChartRequest::targets; off-chart ones too
  std::vector<bool> targetShown;
  DiscScale discs;
  std::vector<MagnitudeKey> key;  // example discs for the footer, brightest first
  double scaleBarArcmin = 0;
  double scaleBarPixels = 0;
  // Font sizes in pixels.
  double titleFont = 0, labelFont = 0, starLabelFont = 0;

  PixelPoint ToPixel(TangentPoint p) const {
    return {origin.x - p.xi * scale, origin.y - p.eta * scale};
  }
  std::optional<PixelPoint> ToPixel(SkyPoint p) const;
};

// The centre of a chart of the field: the middle of a rectangle (a pole for a whole ring that
// reaches it), the centre of one cone, or the mean direction of several.
SkyPoint ChartCentre(const ChartRequest& request);

// Why a field cannot be drawn as one chart (it has no cone or rectangle, or reaches more than
// kWidestFieldRadius from its centre), or nothing when it can.
std::optional<std::string> ChartFieldProblem(const ChartRequest& request);

// The scale for `count` stars over a plot of `plotArea` square pixels on a chart of `size`:
// discs up to 1.2 % of the size, smaller where the stars crowd so that they stay apart.
DiscScale DiscScaleFor(double brightest, double faintest, int size, std::size_t count,
                       double plotArea);

// The whole layout; the field must be drawable (ChartFieldProblem gives nothing).
ChartLayout LayOutChart(const ChartRequest& request);

// The k-th star of layout.starOrder, of the stars the layout was made for.
PlacedStar PlaceStar(const ChartStarSource& stars, const ChartLayout& layout, std::size_t k);
// All of them in order, for a chart of a few stars.
std::vector<PlacedStar> PlacedStars(const ChartRequest& request, const ChartLayout& layout);

// Texts of the chart: "05h 35m 17.3s", "-05° 23' 28\"" (UTF-8).
std::string RightAscensionText(double raDegrees);
std::string DeclinationText(double decDegrees);

}  // namespace zarnak

// Where the chart's texts go, so that none is written over another or over a star: the boxes
// already taken, the places tried around a star or a grid line's end, and the choice among
// them. Plain C++; the painter measures each text and draws it where this says.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "chart/chart_layout.h"

namespace zarnak {

// Which of a text's box sides or middles sits at its anchor point.
enum class Across { Left, Centre, Right };
enum class Down { Top, Middle, Bottom };

struct TextAnchor {
  PixelPoint at;
  Across across = Across::Left;
  Down down = Down::Top;
};

// The box of a text `width` by `height` pixels placed by its anchor.
PixelRect PlaceText(double width, double height, const TextAnchor& anchor);

// `box` made wider by `by` on the left and on the right.
PixelRect Widened(const PixelRect& box, double by);

// The box with corners `from` and `to`, in either order; a line along an axis is a box of no
// area, which meets nothing.
PixelRect BoxBetween(PixelPoint from, PixelPoint to);

// Whether the two boxes share some area (boxes of no area share none).
bool Meet(const PixelRect& a, const PixelRect& b);
// Whether `inner` lies wholly within `outer`, edges included (neither of no area).
bool Encloses(const PixelRect& outer, const PixelRect& inner);

// Boxes already taken on the chart (texts, discs), so that no text is written over another
// or over a star. Kept in square cells about a label's height, so that a question looks only at
// its neighbours.
class TextPlaces {
 public:
  // How much a text covering a taken box costs: another text far more than a disc.
  static constexpr int kText = 4;
  static constexpr int kDisc = 1;

  explicit TextPlaces(double cell = 12) : cell_(cell) {}

  // The cost of the taken boxes that `box` meets: 0 when it meets none. Counting stops once it
  // reaches `enough`, and the cost is then `enough` or more.
  int Overlaps(const PixelRect& box, int enough = std::numeric_limits<int>::max()) const;
  bool Free(const PixelRect& box) const { return Overlaps(box, 1) == 0; }
  void Take(const PixelRect& box, int cost = kText);

  // Where questions will be asked: once a place is watched, TakeWatched takes only boxes that
  // reach a watched cell, since no question can meet the others.
  void Watch(const PixelRect& box);
  void TakeWatched(const PixelRect& box, int cost);

 private:
  // The cells a box reaches, first and last along each axis.
  struct CellSpan {
    std::int64_t left, top, right, bottom;
  };
  CellSpan CellsOf(const PixelRect& box) const;
  static std::int64_t Key(std::int64_t x, std::int64_t y) {
    return y * (std::int64_t{1} << 32) + x;
  }

  // A taken box, kept whole in each cell it reaches, so that a question reads its cells straight
  // through.
  struct Taken {
    PixelRect box;
    std::int32_t left, top;  // the first cell it reaches
    int cost;
  };
  double cell_;
  std::unordered_map<std::int64_t, std::vector<Taken>> cells_;
  std::unordered_map<std::int64_t, bool> watched_;
};

// Where a grid label sits against the point where its line meets the frame: outside it, by the
// edge; inside, above the line's lowest point. `gap` is a small gap in pixels.
TextAnchor GridLabelAnchor(const GridLabel& label, double gap);

// The places tried for a star's label, in order: right of the disc, left, above, below, then
// the four corners. `side` is the distance to the sides, `corner` that along each axis to the
// corners.
std::array<TextAnchor, 8> StarLabelAnchors(PixelPoint star, double side, double corner);

// Where each of a place's boxes is covered this much or more (four labels, or discs as many
// times), one place is as unreadable as another: the first of them is taken.
inline constexpr int kCrowded = 16 * TextPlaces::kText;

// The first of `boxes` within `plot` that meets nothing taken, else the one within it that
// covers the least (a disc rather than another label), counted up to kCrowded; the first box
// when none is within it.
PixelRect LeastCovered(const TextPlaces& places, const PixelRect& plot,
                       const std::array<PixelRect, 8>& boxes);

}  // namespace zarnak

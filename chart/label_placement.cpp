/*
 * Turns a text's measured size and anchor into a pixel box, and chooses among candidate boxes by
 * what they would cover. TextPlaces files taken boxes under grid cells, so Overlaps compares a
 * candidate only with boxes sharing one of its cells. LeastCovered puts its candidates to Overlaps
 * but records nothing, so a chosen box counts against later texts only after a call to Take or
 * TakeWatched. Places must be given to Watch before TakeWatched is called, as a box that reaches
 * no watched cell is dropped for good.
 */
#include "chart/label_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zarnak {

namespace {

// The two ends of a box along one axis, lower first, for a size of either sign.
struct Span {
  double low, high;
};
Span SpanOf(double start, double size) {
  return size < 0 ? Span{start + size, start} : Span{start, start + size};
}

}  // namespace

// Pixel y grows downwards, so a Bottom anchor moves the top edge up by the full height. A text 40
// wide, anchored Right at x = 100, spans 60 to 100.
PixelRect PlaceText(double width, double height, const TextAnchor& anchor) {
  double x = anchor.at.x, y = anchor.at.y;
  if (anchor.across == Across::Centre) x -= width / 2;
  if (anchor.across == Across::Right) x -= width;
  if (anchor.down == Down::Middle) y -= height / 2;
  if (anchor.down == Down::Bottom) y -= height;
  return {x, y, width, height};
}

PixelRect Widened(const PixelRect& box, double by) {
  return {box.left - by, box.top, box.width + by + by, box.height};
}

PixelRect BoxBetween(PixelPoint from, PixelPoint to) {
  PixelRect box{from.x, from.y, to.x - from.x, to.y - from.y};
  // The edge moves before the sign is flipped: from x = 10 to x = 4 the width is -6, so left
  // becomes 4 and width 6.
  if (box.width < 0) {
    box.left += box.width;
    box.width = -box.width;
  }
  if (box.height < 0) {
    box.top += box.height;
    box.height = -box.height;
  }
  return box;
}

bool Meet(const PixelRect& a, const PixelRect& b) {
  const Span ax = SpanOf(a.left, a.width), bx = SpanOf(b.left, b.width);
  const Span ay = SpanOf(a.top, a.height), by = SpanOf(b.top, b.height);
  // A box of no width inside another would pass the strict comparisons below, so it is ruled out
  // first.
  if (ax.low == ax.high || bx.low == bx.high || ay.low == ay.high || by.low == by.high)
    return false;
  // Strict comparisons let boxes touch: 0 to 10 and 10 to 20 do not meet.
  return ax.low < bx.high && bx.low < ax.high && ay.low < by.high && by.low < ay.high;
}

bool Encloses(const PixelRect& outer, const PixelRect& inner) {
  const Span ox = SpanOf(outer.left, outer.width), ix = SpanOf(inner.left, inner.width);
  const Span oy = SpanOf(outer.top, outer.height), iy = SpanOf(inner.top, inner.height);
  if (ox.low == ox.high || ix.low == ix.high || oy.low == oy.high || iy.low == iy.high)
    return false;
  return ox.low <= ix.low && ix.high <= ox.high && oy.low <= iy.low && iy.high <= oy.high;
}

TextPlaces::CellSpan TextPlaces::CellsOf(const PixelRect& box) const {
  // Rounding down, not towards zero, keeps cells equally wide across zero: with cells of 12, -5
  // falls in cell -1, not 0.
  const auto cell = [&](double v) { return static_cast<std::int64_t>(std::floor(v / cell_)); };
  return {cell(box.left), cell(box.top), cell(box.right()), cell(box.bottom())};
}

// A taken box is kept in every cell it reaches, and counted in only one of those that it shares
// with the question: the first along each axis.
int TextPlaces::Overlaps(const PixelRect& box, int enough) const {
  const CellSpan span = CellsOf(box);
  int cost = 0;
  for (std::int64_t y = span.top; y <= span.bottom; ++y)
    for (std::int64_t x = span.left; x <= span.right; ++x) {
      const auto it = cells_.find(Key(x, y));
      if (it == cells_.end()) continue;
      for (const Taken& taken : it->second) {
        // If a taken box spans columns 0 to 2 and the question 1 to 3, they share 1 and 2, and it
        // is counted at column max(0, 1) = 1 only.
        if (std::max<std::int64_t>(taken.left, span.left) != x ||
            std::max<std::int64_t>(taken.top, span.top) != y)
          continue;
        if (!Meet(taken.box, box)) continue;
        cost += taken.cost;
        if (cost >= enough) return cost;
      }
    }
  return cost;
}

void TextPlaces::Take(const PixelRect& box, int cost) {
  const CellSpan span = CellsOf(box);
  // The first cell is stored for the test in Overlaps. Cell numbers must fit 32 bits, here and for
  // Key to stay unique.
  const Taken taken{box, static_cast<std::int32_t>(span.left), static_cast<std::int32_t>(span.top),
                    cost};
  for (std::int64_t y = span.top; y <= span.bottom; ++y)
    for (std::int64_t x = span.left; x <= span.right; ++x) cells_[Key(x, y)].push_back(taken);
}

void TextPlaces::Watch(const PixelRect& box) {
  const CellSpan span = CellsOf(box);
  for (std::int64_t y = span.top; y <= span.bottom; ++y)
    for (std::int64_t x = span.left; x <= span.right; ++x) watched_[Key(x, y)] = true;
}

void TextPlaces::TakeWatched(const PixelRect& box, int cost) {
  const CellSpan span = CellsOf(box);
  // Returning at the first watched cell files the box once; a second Take would double its cost.
  for (std::int64_t y = span.top; y <= span.bottom; ++y)
    for (std::int64_t x = span.left; x <= span.right; ++x)
      if (watched_.contains(Key(x, y))) return Take(box, cost);
}

TextAnchor GridLabelAnchor(const GridLabel& label, double gap) {
  // The shift from the point, in gaps, and the side of the text there, by the edge.
  struct Place {
    double dx, dy;
    Across across;
    Down down;
  };
  static constexpr Place kPlaces[] = {
      {-1, 0, Across::Right, Down::Middle},     // left
      {1, 0, Across::Left, Down::Middle},       // right
      {0, -0.5, Across::Centre, Down::Bottom},  // top
      {0, 0.5, Across::Centre, Down::Top},      // bottom
      {0, -0.3, Across::Centre, Down::Bottom},  // inside: above the line's lowest point
  };
  // The edge's numeric value is the index, so the table must keep the order of that enum. With a
  // gap of 6, a left label at x = 50 ends at x = 44.
  const Place& place = kPlaces[static_cast<int>(label.edge)];
  return {{label.at.x + place.dx * gap, label.at.y + place.dy * gap}, place.across, place.down};
}

std::array<TextAnchor, 8> StarLabelAnchors(PixelPoint c, double side, double corner) {
  const double r = side, d = corner;
  return {{{{c.x + r, c.y}, Across::Left, Down::Middle},
           {{c.x - r, c.y}, Across::Right, Down::Middle},
           {{c.x, c.y - r}, Across::Centre, Down::Bottom},
           {{c.x, c.y + r}, Across::Centre, Down::Top},
           {{c.x + d, c.y - d}, Across::Left, Down::Bottom},
           {{c.x + d, c.y + d}, Across::Left, Down::Top},
           {{c.x - d, c.y - d}, Across::Right, Down::Bottom},
           {{c.x - d, c.y + d}, Across::Right, Down::Top}}};
}

PixelRect LeastCovered(const TextPlaces& places, const PixelRect& plot,
                       const std::array<PixelRect, 8>& boxes) {
  PixelRect chosen = boxes[0];
  int fewest = kCrowded;
  bool any = false;
  for (const PixelRect& box : boxes) {
    if (!Encloses(plot, box)) continue;
    // Counting stops at the best cost so far, since a box that reaches it can no longer win.
    const int overlaps = places.Overlaps(box, fewest);
    if (!any || overlaps < fewest) {
      chosen = box;
      // A first box costing 67 is held as 64 (kCrowded), so a later one at 65 does not replace it.
      fewest = std::min(overlaps, fewest);
      any = true;
    }
    if (overlaps == 0) break;
  }
  return chosen;
}

}  // namespace zarnak

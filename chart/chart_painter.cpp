/*
 * Draws a finished ChartLayout with a QPainter, from back to front, and leaves all sky geometry to
 * the layout. One TextPlaces object passes through the steps and gathers the boxes already used:
 * the title and the grid labels enter theirs first, then the discs and the target crosshairs, and
 * the star labels then look for room among them. The footer is drawn last and takes no part in
 * this. Steps that clip to the plot save and restore the painter, so the clip does not reach the
 * texts outside the frame.
 */
#include "chart/chart_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "chart/label_placement.h"

namespace zarnak {

namespace {

const QColor kInk(0, 0, 0);
const QColor kGridColour(185, 185, 185);
const QColor kGridText(70, 70, 70);
const QColor kOutlineColour(30, 90, 200);
const QColor kLabelColour(20, 40, 130);
const QColor kTargetColour(200, 0, 0);

QPointF Point(PixelPoint p) {
  return {p.x, p.y};
}
QString Text(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

QFont ChartFont(double pixels, bool bold = false) {
  QFont font;
  font.setFamilies({"Liberation Sans", "Arial", "Helvetica", "DejaVu Sans"});
  font.setStyleHint(QFont::SansSerif);
  // Qt takes whole pixels and rejects a size of zero, hence the rounding and the floor of 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
  font.setBold(bold);
  return font;
}

QRectF Rect(const PixelRect& box) {
  return {box.left, box.top, box.width, box.height};
}

// The box of `text` placed by its anchor.
PixelRect TextBox(const QFontMetricsF& metrics, const QString& text, const TextAnchor& anchor) {
  return PlaceText(metrics.horizontalAdvance(text), metrics.height(), anchor);
}

// Writes `text` centred in `box`.
void DrawText(QPainter& painter, const PixelRect& box, const QString& text) {
  painter.drawText(Rect(box), Qt::AlignCenter, text);
}

void DrawPolylines(QPainter& painter, const std::vector<Polyline>& lines) {
  for (const Polyline& line : lines) {
    // front() requires a point in each line, which holds because ProjectPolyline drops pieces
    // shorter than two points.
    QPainterPath path(Point(line.front()));
    for (std::size_t i = 1; i < line.size(); ++i) path.lineTo(Point(line[i]));
    painter.drawPath(path);
  }
}

void DrawTitle(QPainter& painter, const ChartLayout& layout, TextPlaces& places) {
  // The whole line at the size that fits the width.
  QFont font = ChartFont(layout.titleFont, true);
  const QString title = Text(layout.title);
  const double room = layout.size - layout.labelFont;
  // Tries one pixel less each time until the title fits, and stops at 7 pixels even if it is still
  // wider.
  for (int px = font.pixelSize(); px > 6; --px) {
    font.setPixelSize(px);
    if (QFontMetricsF(font).horizontalAdvance(title) <= room) break;
  }
  painter.setFont(font);
  painter.setPen(kInk);
  const PixelRect box =
      TextBox(QFontMetricsF(font), title,
              {{layout.size / 2.0, layout.titleFont * 0.5}, Across::Centre, Down::Top});
  DrawText(painter, box, title);
  places.Take(box);
}

void DrawGrid(QPainter& painter, const ChartLayout& layout, TextPlaces& places) {
  const double unit = layout.size / 1000.0;
  // The clip holds for the lines only. The labels are drawn after the restore, because most edges
  // place them outside the plot.
  painter.save();
  painter.setClipRect(Rect(layout.plot));
  painter.setPen(QPen(kGridColour, std::max(1.0, unit)));
  painter.setBrush(Qt::NoBrush);
  for (const GridLine& line : layout.grid) DrawPolylines(painter, line.pieces);
  painter.restore();

  const QFont font = ChartFont(layout.labelFont);
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(kGridText);
  const double gap = layout.labelFont * 0.35;
  const PixelRect image{0, 0, static_cast<double>(layout.size), static_cast<double>(layout.size)};
  for (const GridLabel& label : layout.gridLabels) {
    const QString text = Text(label.text);
    const PixelRect box = TextBox(metrics, text, GridLabelAnchor(label, gap));
    // A label is dropped, not moved, when it would leave the image or come within `gap` of a text
    // already placed. Earlier labels win, so in a crowded corner a parallel's label stays and a
    // meridian's goes. The gap is added only for the test and not to the box taken, so it counts
    // once between neighbours.
    if (!Encloses(image, box) || !places.Free(Widened(box, gap))) continue;
    DrawText(painter, box, text);
    places.Take(box);
  }
}

void DrawOutline(QPainter& painter, const ChartLayout& layout) {
  painter.save();
  painter.setClipRect(Rect(layout.plot));
  painter.setPen(QPen(kOutlineColour, std::max(1.0, 1.6 * layout.size / 1000.0)));
  painter.setBrush(Qt::NoBrush);
  DrawPolylines(painter, layout.outline);
  painter.restore();
  // The frame comes after the restore so that the clip does not cut off the outer half of its
  // line. drawRect also fills with the current brush, so a brush left set by an earlier step would
  // paint over the grid.
  painter.setPen(QPen(kInk, std::max(1.0, layout.size / 1000.0)));
  painter.drawRect(Rect(layout.plot));
}

// A black disc with a thin white ring, so that touching discs stay apart; an unreliable
// magnitude is an open circle.
void DrawStar(QPainter& painter, QPointF at, double radius, bool reliable, double unit) {
  // Leaves its own pen and brush behind. After a reliable star there is no pen at all, and text
  // drawn next would not show until the caller sets one.
  if (reliable) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(at, radius + unit, radius + unit);
    painter.setBrush(kInk);
    painter.drawEllipse(at, radius, radius);
  } else {
    painter.setPen(QPen(kInk, std::max(1.2, 1.5 * unit)));
    painter.setBrush(Qt::white);
    painter.drawEllipse(at, radius, radius);
  }
}

// The places tried for the label of `star`, a labelled star inside the plot.
std::array<PixelRect, 8> LabelBoxes(const QFontMetricsF& metrics, const QString& id,
                                    const PlacedStar& star, double pad) {
  const std::array<TextAnchor, 8> anchors =
      StarLabelAnchors(star.at, star.radius + 2 * pad, star.radius * 0.8 + pad);
  const double width = metrics.horizontalAdvance(id), height = metrics.height();
  std::array<PixelRect, 8> boxes;
  for (std::size_t i = 0; i < anchors.size(); ++i) boxes[i] = PlaceText(width, height, anchors[i]);
  return boxes;
}

// DrawDiscs and DrawStarLabels share this font and LabelPad. Both must use the same values, or the
// boxes watched for discs would not be the boxes tried for labels.
QFont StarLabelFont(const ChartLayout& layout) {
  return ChartFont(layout.starLabelFont);
}
double LabelPad(const ChartLayout& layout) {
  return std::max(1.0, layout.size / 1000.0);
}

// Every star's disc; those where a label may go are taken as places that labels avoid.
void DrawDiscs(QPainter& painter, const ChartStarSource& stars, const ChartLayout& layout,
               TextPlaces& places) {
  const QFontMetricsF metrics(StarLabelFont(layout));
  // This pass has to finish before the first disc is drawn, since the discs are matched against
  // the boxes watched here. Identifiers are fetched for the labelled stars only, which keeps a
  // chart of millions of stars cheap.
  for (std::size_t k = 0; k < layout.labelledStars; ++k) {
    const PlacedStar star = PlaceStar(stars, layout, k);
    if (layout.plot.Contains(star.at))
      for (const PixelRect& box :
           LabelBoxes(metrics, Text(stars.Id(star.index)), star, LabelPad(layout)))
        places.Watch(box);
  }
  const double unit = layout.size / 1000.0;
  painter.save();
  painter.setClipRect(Rect(layout.plot));
  // Works out each star as it is drawn, so nothing is stored per star. The box handed on is the
  // square around the black disc, without its white ring.
  for (std::size_t k = 0; k < layout.starOrder.size(); ++k) {
    const PlacedStar star = PlaceStar(stars, layout, k);
    DrawStar(painter, Point(star.at), star.radius, star.reliable, unit);
    places.TakeWatched(
        {star.at.x - star.radius, star.at.y - star.radius, 2 * star.radius, 2 * star.radius},
        TextPlaces::kDisc);
  }
  painter.restore();
}

// Identifiers beside the brightest, on a light ground, where label_placement.h finds room.
void DrawStarLabels(QPainter& painter, const ChartStarSource& stars, const ChartLayout& layout,
                    TextPlaces& places) {
  const QFont font = StarLabelFont(layout);
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  const double pad = LabelPad(layout);
  // Runs from the brightest star down, so brighter stars choose their place first.
  for (std::size_t k = 0; k < layout.labelledStars; ++k) {
    const PlacedStar star = PlaceStar(stars, layout, k);
    if (!layout.plot.Contains(star.at)) continue;
    const QString id = Text(stars.Id(star.index));
    // One of the eight boxes is used in any case, so a crowded label is still drawn, at the place
    // that is covered least.
    const PixelRect chosen = LeastCovered(places, layout.plot, LabelBoxes(metrics, id, star, pad));
    const PixelRect ground = Widened(chosen, pad);
    // The ground is partly transparent, so what lies beneath stays faintly visible. It is wider
    // than the text by `pad`, and the whole of it is taken, which keeps later labels from touching
    // it.
    painter.fillRect(Rect(ground), QColor(255, 255, 255, 200));
    painter.setPen(kLabelColour);
    DrawText(painter, chosen, id);
    places.Take(ground);
  }
}

// Each target's crosshair, open in the middle so that its star shows, and its name at the
// upper right; both taken as places that the stars' labels avoid.
void DrawTargets(QPainter& painter, const ChartRequest& request, const ChartLayout& layout,
                 TextPlaces& places) {
  const double unit = layout.size / 1000.0;
  // At size 1000 the arms run from 14 to 36 pixels from the target.
  const double inner = layout.size * 0.014, outer = inner + layout.size * 0.022;
  painter.save();
  painter.setClipRect(Rect(layout.plot));
  painter.setPen(QPen(kTargetColour, std::max(1.0, 1.6 * unit)));
  const QFont font = ChartFont(layout.starLabelFont);
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  for (std::size_t i = 0; i < layout.targets.size(); ++i) {
    if (!layout.targetShown[i]) continue;
    const QPointF c = Point(layout.targets[i]);
    for (const QPointF d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)}) {
      const QPointF from = c + d * inner, to = c + d * outer;
      painter.drawLine(from, to);
      // Each arm is taken by itself, so the open middle and the corners between the arms are not
      // blocked as one large square would block them.
      places.Take(BoxBetween({from.x(), from.y()}, {to.x(), to.y()}), TextPlaces::kDisc);
    }
    const QString name = Text(request.targets[i].name);
    // Pixel y grows downwards, so the negative y puts the name's lower left corner above and to
    // the right of the target.
    const QPointF at = c + QPointF(inner, -inner);
    const PixelRect box = TextBox(metrics, name, {{at.x(), at.y()}, Across::Left, Down::Bottom});
    DrawText(painter, box, name);
    places.Take(box);
  }
  painter.restore();
}

// A text of the footer, which takes no place from the labels.
void DrawFooterText(QPainter& painter, const QFontMetricsF& metrics, const QString& text,
                    QPointF at, Across across, Down down) {
  DrawText(painter, TextBox(metrics, text, {{at.x(), at.y()}, across, down}), text);
}

// The footer: the scale bar on the left, the disc sizes in the middle, the compass on the right.
void DrawFooter(QPainter& painter, const ChartRequest& request, const ChartLayout& layout) {
  const double unit = std::max(1.0, layout.size / 1000.0);
  const double lf = layout.labelFont;
  const QFont font = ChartFont(lf);
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  const double top = layout.plot.bottom() + 2.2 * lf;
  // LayOutChart leaves 6.1 label font sizes below the plot. This row lies 4.8 down and the foot of
  // the compass 5.4, so a change to either has to stay within that margin.
  const double row = top + 2.6 * lf;  // the baseline of the bar and the discs

  // Scale bar, with its length above it.
  painter.setPen(QPen(kInk, 1.5 * unit));
  // The bar is normally at most a quarter of the plot's width, so it ends before the disc sizes,
  // which start at 0.32 of it.
  const double x0 = layout.plot.left, x1 = x0 + layout.scaleBarPixels;
  painter.drawLine(QPointF(x0, row), QPointF(x1, row));
  painter.drawLine(QPointF(x0, row - 0.4 * lf), QPointF(x0, row + 0.4 * lf));
  painter.drawLine(QPointF(x1, row - 0.4 * lf), QPointF(x1, row + 0.4 * lf));
  char length[32];
  std::snprintf(length, sizeof length, "%g'", layout.scaleBarArcmin);
  DrawFooterText(painter, metrics, length, QPointF((x0 + x1) / 2, row - 0.5 * lf), Across::Centre,
                 Down::Bottom);

  // Disc sizes: "R" or "B", then each example disc with its magnitude.
  double x = layout.plot.left + layout.plot.width * 0.32;
  const QString band = request.band == ChartBand::Blue ? "B" : "R";
  painter.setPen(kInk);
  DrawFooterText(painter, metrics, band, QPointF(x, row), Across::Left, Down::Middle);
  x += metrics.horizontalAdvance(band) + lf;
  for (const MagnitudeKey& key : layout.key) {
    // x is the left edge of the disc, so its centre lies one radius further on.
    DrawStar(painter, QPointF(x + key.radius, row), key.radius, true, unit);
    x += 2 * key.radius + 0.3 * lf;
    char m[16];
    std::snprintf(m, sizeof m, "%.4g", key.magnitude);
    // DrawStar has switched the pen off, and without this line the magnitude would not be drawn.
    painter.setPen(kInk);
    const PixelRect box = TextBox(metrics, m, {{x, row}, Across::Left, Down::Middle});
    DrawText(painter, box, m);
    // The measured width of the text moves x on, so magnitudes of different lengths keep the same
    // distance.
    x = box.right() + lf;
  }

  // Compass: north up, east left, as at the chart's centre.
  const double arm = 2.0 * lf;
  const QPointF o(layout.plot.right() - 0.8 * lf, top + 1.2 * lf + arm);
  painter.setPen(QPen(kInk, 1.5 * unit));
  // North is towards smaller y, and east is towards smaller x because ToPixel mirrors the sky the
  // same way.
  const QPointF north = o - QPointF(0, arm), east = o - QPointF(arm, 0);
  painter.drawLine(o, north);
  painter.drawLine(o, east);
  const double head = 0.4 * lf;
  // Each arrowhead is two short strokes running back from the tip.
  painter.drawLine(north, north + QPointF(-head * 0.6, head));
  painter.drawLine(north, north + QPointF(head * 0.6, head));
  painter.drawLine(east, east + QPointF(head, -head * 0.6));
  painter.drawLine(east, east + QPointF(head, head * 0.6));
  DrawFooterText(painter, metrics, "N", north - QPointF(0, 0.1 * lf), Across::Centre, Down::Bottom);
  DrawFooterText(painter, metrics, "E", east - QPointF(0.3 * lf, 0), Across::Right, Down::Middle);
}

}  // namespace

void DrawFinderChart(QPainter& painter, const ChartRequest& request, const ChartLayout& layout) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.fillRect(QRectF(0, 0, layout.size, layout.size), Qt::white);
  TextPlaces places;
  DrawTitle(painter, layout, places);
  DrawGrid(painter, layout, places);
  DrawOutline(painter, layout);
  // Has to live through both the discs and the labels, which read the stars from it by the same
  // indices.
  const ChartStarsOf stars(request);
  DrawDiscs(painter, stars.get(), layout, places);
  // Drawn over the discs so that a dense field does not hide the crosshairs, and before the star
  // labels, which have to know where the crosshairs and names are.
  DrawTargets(painter, request, layout, places);
  DrawStarLabels(painter, stars.get(), layout, places);
  DrawFooter(painter, request, layout);
}

}  // namespace zarnak

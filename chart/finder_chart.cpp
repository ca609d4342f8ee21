#include "chart/finder_chart.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <vector>

#include "chart/svg_paint_device.h"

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
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
  font.setBold(bold);
  return font;
}

// Boxes already taken on the chart (texts, discs), so that no text is written over another
// or over a star. Kept in square cells, so that a question looks only at its neighbours.
class TextPlaces {
 public:
  // How much a text covering a taken box costs: another text far more than a disc.
  static constexpr int kText = 4;
  static constexpr int kDisc = 1;

  explicit TextPlaces(double cell = 64) : cell_(cell) {}

  // The cost of the taken boxes that `box` meets: 0 when it meets none.
  int Overlaps(const QRectF& box) const {
    std::vector<std::size_t> met;
    ForCells(box, [&](std::int64_t key) {
      const auto it = cells_.find(key);
      if (it == cells_.end()) return;
      for (std::size_t i : it->second)
        if (boxes_[i].box.intersects(box) && std::find(met.begin(), met.end(), i) == met.end())
          met.push_back(i);
    });
    int cost = 0;
    for (std::size_t i : met) cost += boxes_[i].cost;
    return cost;
  }
  bool Free(const QRectF& box) const { return Overlaps(box) == 0; }
  void Take(const QRectF& box, int cost = kText) {
    const std::size_t index = boxes_.size();
    boxes_.push_back({box, cost});
    ForCells(box, [&](std::int64_t key) { cells_[key].push_back(index); });
  }

 private:
  template <typename F>
  void ForCells(const QRectF& box, F&& f) const {
    const auto first = [&](double v) { return static_cast<std::int64_t>(std::floor(v / cell_)); };
    for (std::int64_t y = first(box.top()); y <= first(box.bottom()); ++y)
      for (std::int64_t x = first(box.left()); x <= first(box.right()); ++x)
        f(y * (std::int64_t{1} << 32) + x);
  }

  struct Taken {
    QRectF box;
    int cost;
  };
  double cell_;
  std::vector<Taken> boxes_;
  std::unordered_map<std::int64_t, std::vector<std::size_t>> cells_;
};

// The box of `text` with its reference point `anchor` placed by the alignment: the box's
// left, centre or right at anchor.x, its top, middle or bottom at anchor.y.
QRectF TextBox(const QFontMetricsF& metrics, const QString& text, QPointF anchor,
               Qt::Alignment align) {
  const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
  double x = anchor.x(), y = anchor.y();
  if (align & Qt::AlignHCenter) x -= size.width() / 2;
  if (align & Qt::AlignRight) x -= size.width();
  if (align & Qt::AlignVCenter) y -= size.height() / 2;
  if (align & Qt::AlignBottom) y -= size.height();
  return {QPointF(x, y), size};
}

void DrawPolylines(QPainter& painter, const std::vector<Polyline>& lines) {
  for (const Polyline& line : lines) {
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
  for (int px = font.pixelSize(); px > 6; --px) {
    font.setPixelSize(px);
    if (QFontMetricsF(font).horizontalAdvance(title) <= room) break;
  }
  painter.setFont(font);
  painter.setPen(kInk);
  const QRectF box = TextBox(QFontMetricsF(font), title,
                             QPointF(layout.size / 2.0, layout.titleFont * 0.5), Qt::AlignHCenter);
  painter.drawText(box, Qt::AlignCenter, title);
  places.Take(box);
}

// Where a grid label sits against the point where its line meets the frame: outside it, by
// the edge (in the order of Edge); the shift is in units of a small gap.
struct LabelPlacement {
  double dx, dy;
  Qt::Alignment align;
};
constexpr LabelPlacement kLabelPlacements[] = {
    {-1, 0, Qt::AlignRight | Qt::AlignVCenter},     // left
    {1, 0, Qt::AlignLeft | Qt::AlignVCenter},       // right
    {0, -0.5, Qt::AlignHCenter | Qt::AlignBottom},  // top
    {0, 0.5, Qt::AlignHCenter | Qt::AlignTop},      // bottom
    {0, -0.3, Qt::AlignHCenter | Qt::AlignBottom},  // inside: above the line's lowest point
};

void DrawGrid(QPainter& painter, const ChartLayout& layout, TextPlaces& places) {
  const double unit = layout.size / 1000.0;
  painter.save();
  painter.setClipRect(
      QRectF(layout.plot.left, layout.plot.top, layout.plot.width, layout.plot.height));
  painter.setPen(QPen(kGridColour, std::max(1.0, unit)));
  painter.setBrush(Qt::NoBrush);
  for (const GridLine& line : layout.grid) DrawPolylines(painter, line.pieces);
  painter.restore();

  const QFont font = ChartFont(layout.labelFont);
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(kGridText);
  const double gap = layout.labelFont * 0.35;
  const QRectF image(0, 0, layout.size, layout.size);
  for (const GridLabel& label : layout.gridLabels) {
    const LabelPlacement& place = kLabelPlacements[static_cast<int>(label.edge)];
    const QPointF at = Point(label.at) + QPointF(place.dx, place.dy) * gap;
    const Qt::Alignment align = place.align;
    const QString text = Text(label.text);
    const QRectF box = TextBox(metrics, text, at, align);
    if (!image.contains(box) || !places.Free(box.adjusted(-gap, 0, gap, 0))) continue;
    painter.drawText(box, Qt::AlignCenter, text);
    places.Take(box);
  }
}

void DrawOutline(QPainter& painter, const ChartLayout& layout) {
  painter.save();
  painter.setClipRect(
      QRectF(layout.plot.left, layout.plot.top, layout.plot.width, layout.plot.height));
  painter.setPen(QPen(kOutlineColour, std::max(1.0, 1.6 * layout.size / 1000.0)));
  painter.setBrush(Qt::NoBrush);
  DrawPolylines(painter, layout.outline);
  painter.restore();
  painter.setPen(QPen(kInk, std::max(1.0, layout.size / 1000.0)));
  painter.drawRect(
      QRectF(layout.plot.left, layout.plot.top, layout.plot.width, layout.plot.height));
}

// A black disc with a thin white ring, so that touching discs stay apart; an unreliable
// magnitude is an open circle.
void DrawStar(QPainter& painter, QPointF at, double radius, bool reliable, double unit) {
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

// Every star's disc, each taken as a place that labels avoid.
void DrawDiscs(QPainter& painter, const ChartLayout& layout, TextPlaces& places) {
  const double unit = layout.size / 1000.0;
  painter.save();
  painter.setClipRect(
      QRectF(layout.plot.left, layout.plot.top, layout.plot.width, layout.plot.height));
  for (const PlacedStar& star : layout.stars) {
    DrawStar(painter, Point(star.at), star.radius, star.reliable, unit);
    places.Take(
        QRectF(star.at.x - star.radius, star.at.y - star.radius, 2 * star.radius, 2 * star.radius),
        TextPlaces::kDisc);
  }
  painter.restore();
}

void DrawStarLabels(QPainter& painter, const ChartRequest& request, const ChartLayout& layout,
                    TextPlaces& places) {
  const double unit = layout.size / 1000.0;
  const QRectF plot(layout.plot.left, layout.plot.top, layout.plot.width, layout.plot.height);
  // Identifiers beside the brightest, on a light ground: right of the disc, else in the first
  // of the places around it that is clear of other labels and discs; where none is, in the
  // place that covers the least (a disc rather than another label).
  const QFont font = ChartFont(layout.starLabelFont);
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  const double pad = std::max(1.0, unit);
  for (const PlacedStar& star : layout.stars) {
    if (!star.labelled || !plot.contains(Point(star.at))) continue;
    const QString id = Text(request.stars[star.index].id);
    const double r = star.radius + 2 * pad, d = star.radius * 0.8 + pad;
    const QPointF c = Point(star.at);
    const QRectF boxes[] = {
        TextBox(metrics, id, c + QPointF(r, 0), Qt::AlignLeft | Qt::AlignVCenter),
        TextBox(metrics, id, c - QPointF(r, 0), Qt::AlignRight | Qt::AlignVCenter),
        TextBox(metrics, id, c - QPointF(0, r), Qt::AlignHCenter | Qt::AlignBottom),
        TextBox(metrics, id, c + QPointF(0, r), Qt::AlignHCenter | Qt::AlignTop),
        TextBox(metrics, id, c + QPointF(d, -d), Qt::AlignLeft | Qt::AlignBottom),
        TextBox(metrics, id, c + QPointF(d, d), Qt::AlignLeft | Qt::AlignTop),
        TextBox(metrics, id, c + QPointF(-d, -d), Qt::AlignRight | Qt::AlignBottom),
        TextBox(metrics, id, c + QPointF(-d, d), Qt::AlignRight | Qt::AlignTop)};
    QRectF chosen = boxes[0];
    int fewest = std::numeric_limits<int>::max();
    for (const QRectF& box : boxes) {
      if (!plot.contains(box)) continue;
      const int overlaps = places.Overlaps(box);
      if (overlaps < fewest) {
        chosen = box;
        fewest = overlaps;
      }
      if (overlaps == 0) break;
    }
    const QRectF ground = chosen.adjusted(-pad, 0, pad, 0);
    painter.fillRect(ground, QColor(255, 255, 255, 200));
    painter.setPen(kLabelColour);
    painter.drawText(chosen, Qt::AlignCenter, id);
    places.Take(ground);
  }
}

// Each target's crosshair, open in the middle so that its star shows, and its name at the
// upper right; both taken as places that the stars' labels avoid.
void DrawTargets(QPainter& painter, const ChartRequest& request, const ChartLayout& layout,
                 TextPlaces& places) {
  const double unit = layout.size / 1000.0;
  const double inner = layout.size * 0.014, outer = inner + layout.size * 0.022;
  painter.save();
  painter.setClipRect(
      QRectF(layout.plot.left, layout.plot.top, layout.plot.width, layout.plot.height));
  painter.setPen(QPen(kTargetColour, std::max(1.0, 1.6 * unit)));
  const QFont font = ChartFont(layout.starLabelFont);
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  for (std::size_t i = 0; i < layout.targets.size(); ++i) {
    if (!layout.targetShown[i]) continue;
    const QPointF c = Point(layout.targets[i]);
    for (const QPointF d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)}) {
      painter.drawLine(c + d * inner, c + d * outer);
      places.Take(QRectF(c + d * inner, c + d * outer).normalized(), TextPlaces::kDisc);
    }
    const QString name = Text(request.targets[i].name);
    const QRectF box =
        TextBox(metrics, name, c + QPointF(inner, -inner), Qt::AlignLeft | Qt::AlignBottom);
    painter.drawText(box, Qt::AlignCenter, name);
    places.Take(box);
  }
  painter.restore();
}

// The footer: the scale bar on the left, the disc sizes in the middle, the compass on the right.
void DrawFooter(QPainter& painter, const ChartRequest& request, const ChartLayout& layout) {
  const double unit = std::max(1.0, layout.size / 1000.0);
  const double lf = layout.labelFont;
  const QFont font = ChartFont(lf);
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  const double top = layout.plot.bottom() + 2.2 * lf;
  const double row = top + 2.6 * lf;  // the baseline of the bar and the discs

  // Scale bar, with its length above it.
  painter.setPen(QPen(kInk, 1.5 * unit));
  const double x0 = layout.plot.left, x1 = x0 + layout.scaleBarPixels;
  painter.drawLine(QPointF(x0, row), QPointF(x1, row));
  painter.drawLine(QPointF(x0, row - 0.4 * lf), QPointF(x0, row + 0.4 * lf));
  painter.drawLine(QPointF(x1, row - 0.4 * lf), QPointF(x1, row + 0.4 * lf));
  char length[32];
  std::snprintf(length, sizeof length, "%g'", layout.scaleBarArcmin);
  painter.drawText(TextBox(metrics, length, QPointF((x0 + x1) / 2, row - 0.5 * lf),
                           Qt::AlignHCenter | Qt::AlignBottom),
                   Qt::AlignCenter, length);

  // Disc sizes: "R" or "B", then each example disc with its magnitude.
  double x = layout.plot.left + layout.plot.width * 0.32;
  const QString band = request.band == ChartBand::Blue ? "B" : "R";
  painter.setPen(kInk);
  painter.drawText(TextBox(metrics, band, QPointF(x, row), Qt::AlignLeft | Qt::AlignVCenter),
                   Qt::AlignCenter, band);
  x += metrics.horizontalAdvance(band) + lf;
  for (const MagnitudeKey& key : layout.key) {
    DrawStar(painter, QPointF(x + key.radius, row), key.radius, true, unit);
    x += 2 * key.radius + 0.3 * lf;
    char m[16];
    std::snprintf(m, sizeof m, "%.4g", key.magnitude);
    painter.setPen(kInk);
    const QRectF box = TextBox(metrics, m, QPointF(x, row), Qt::AlignLeft | Qt::AlignVCenter);
    painter.drawText(box, Qt::AlignCenter, m);
    x = box.right() + lf;
  }

  // Compass: north up, east left, as at the chart's centre.
  const double arm = 2.0 * lf;
  const QPointF o(layout.plot.right() - 0.8 * lf, top + 1.2 * lf + arm);
  painter.setPen(QPen(kInk, 1.5 * unit));
  const QPointF north = o - QPointF(0, arm), east = o - QPointF(arm, 0);
  painter.drawLine(o, north);
  painter.drawLine(o, east);
  const double head = 0.4 * lf;
  painter.drawLine(north, north + QPointF(-head * 0.6, head));
  painter.drawLine(north, north + QPointF(head * 0.6, head));
  painter.drawLine(east, east + QPointF(head, -head * 0.6));
  painter.drawLine(east, east + QPointF(head, head * 0.6));
  painter.drawText(
      TextBox(metrics, "N", north - QPointF(0, 0.1 * lf), Qt::AlignHCenter | Qt::AlignBottom),
      Qt::AlignCenter, "N");
  painter.drawText(
      TextBox(metrics, "E", east - QPointF(0.3 * lf, 0), Qt::AlignRight | Qt::AlignVCenter),
      Qt::AlignCenter, "E");
}

std::string Reason(const QString& error) {
  return error.toStdString();
}

// Qt's messages while a ChartGui lives, passed on except one: without a desktop session
// (XDG_RUNTIME_DIR unset) Qt notes that it falls back to a folder of its own, which says
// nothing about the chart and would only clutter the command's standard error.
QtMessageHandler passOn = nullptr;
void ChartMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set")) return;
  if (passOn != nullptr) {
    passOn(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(message));
  }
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
  DrawDiscs(painter, layout, places);
  DrawTargets(painter, request, layout, places);
  DrawStarLabels(painter, request, layout, places);
  DrawFooter(painter, request, layout);
}

std::optional<ChartFormat> ChartFormatOf(std::string_view file) {
  const std::size_t dot = file.find_last_of("./\\");
  if (dot == std::string_view::npos || file[dot] != '.' || dot == 0 || file[dot - 1] == '/' ||
      file[dot - 1] == '\\')
    return std::nullopt;
  std::string extension(file.substr(dot));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".png") return ChartFormat::Png;
  if (extension == ".svg") return ChartFormat::Svg;
  if (extension == ".pdf") return ChartFormat::Pdf;
  return std::nullopt;
}

ChartOutcome WriteFinderChart(const std::string& file, const ChartRequest& request) {
  const std::optional<ChartFormat> format = ChartFormatOf(file);
  if (!format) return {false, "the name must end in .png, .svg or .pdf"};
  const ChartLayout layout = LayOutChart(request);
  const int size = layout.size;

  QSaveFile out(QString::fromStdString(file));
  if (!out.open(QIODevice::WriteOnly)) return {false, Reason(out.errorString())};
  // Draws the chart on `device`; false when no painter can start on it.
  auto paint = [&](QPaintDevice& device) {
    QPainter painter;
    if (!painter.begin(&device)) return false;
    DrawFinderChart(painter, request, layout);
    return painter.end();
  };
  bool drawn = false;
  switch (*format) {
    case ChartFormat::Png: {
      QImage image(size, size, QImage::Format_RGB32);
      drawn = paint(image) && image.save(&out, "PNG");
      break;
    }
    case ChartFormat::Svg: {
      SvgPaintDevice svg(out, QSize(size, size), Text(layout.title),
                         "Finder chart drawn by zarnak-query");
      drawn = paint(svg);
      break;
    }
    case ChartFormat::Pdf: {
      // One page of `size` points at 72 dots per inch, so a pixel of the layout is a point.
      QPdfWriter pdf(&out);
      pdf.setResolution(72);
      pdf.setPageSize(
          QPageSize(QSizeF(size, size), QPageSize::Point, QString(), QPageSize::ExactMatch));
      pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
      pdf.setTitle(Text(layout.title));
      pdf.setCreator("zarnak-query");
      drawn = paint(pdf);
      break;
    }
  }
  if (!drawn) {
    out.cancelWriting();
    return {false, out.error() != QFileDevice::NoError ? Reason(out.errorString())
                                                       : "the chart could not be drawn"};
  }
  if (!out.commit()) return {false, Reason(out.errorString())};
  return {};
}

ChartGui::ChartGui() {
  if (QCoreApplication::instance() != nullptr) return;
  if (const char* platform = HeadlessPlatform();
      platform != nullptr && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", platform);
  passOn = qInstallMessageHandler(ChartMessages);
  app_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

ChartGui::~ChartGui() {
  if (app_ == nullptr) return;
  app_.reset();
  qInstallMessageHandler(passOn);
}

}  // namespace zarnak

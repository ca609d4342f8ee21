#include "chart/svg_paint_device.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QIODevice>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace zarnak {

namespace {

// Logical dots per inch, those of a QImage, so that a font sized in points has the size on the
// SVG that it has on a PNG of the same chart.
constexpr int kDpi = 96;

// Appends `v` with at most `decimals` decimals and no trailing zeros, in the C locale's form
// whatever the program's locale.
void AppendNumber(QByteArray& out, double v, int decimals = 3) {
  if (!std::isfinite(v)) v = 0;
  char digits[64];
  const auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, decimals);
  if (error != std::errc()) {
    out += '0';
    return;
  }
  char* last = end;
  if (std::find(digits, last, '.') != last) {
    while (last[-1] == '0') --last;
    if (last[-1] == '.') --last;
  }
  if (last - digits == 2 && digits[0] == '-' && digits[1] == '0') {
    out += '0';
    return;
  }
  out.append(digits, last - digits);
}

// ` name="value"` for a number.
void AppendAttribute(QByteArray& out, const char* name, double v, int decimals = 3) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendNumber(out, v, decimals);
  out += '"';
}

// ` name="value"` for a value with nothing to escape.
void AppendAttribute(QByteArray& out, const char* name, const QByteArray& value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

// `text` as UTF-8 character data that may stand in an element or a double-quoted attribute: the
// markup characters as references, line ends and tabs as references (so that an attribute keeps
// them), and what XML 1.0 does not allow at all (other control characters, lone surrogates, U+FFFE
// and U+FFFF) as U+FFFD.
void AppendEscaped(QByteArray& out, QStringView text) {
  QString clean;
  clean.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      clean += c;
      clean += text[++i];
      continue;
    }
    const char16_t u = c.unicode();
    if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF ||
        (u < 0x20 && u != '\t' && u != '\n' && u != '\r'))
      clean += QChar(QChar::ReplacementCharacter);
    else
      clean += c;
  }
  const QByteArray utf8 = clean.toUtf8();
  for (const char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
}

QByteArray ColourName(const QColor& colour) {
  return colour.toRgb().name(QColor::HexRgb).toLatin1();
}

// The one colour a brush fills with here: its own, or a gradient's first stop.
QColor BrushColour(const QBrush& brush) {
  if (const QGradient* gradient = brush.gradient(); gradient != nullptr) {
    const QGradientStops stops = gradient->stops();
    if (!stops.isEmpty()) return stops.front().second;
  }
  return brush.color();
}

void AppendPathData(QByteArray& out, const QPainterPath& path) {
  QPointF start;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    switch (e.type) {
      case QPainterPath::MoveToElement:
        out += 'M';
        start = e;
        break;
      case QPainterPath::LineToElement:
        out += 'L';
        break;
      case QPainterPath::CurveToElement:
        out += 'C';
        break;
      case QPainterPath::CurveToDataElement:
        out += ' ';
        break;
    }
    AppendNumber(out, e.x);
    out += ' ';
    AppendNumber(out, e.y);
    // A subpath that ends where it began is closed, as Qt's stroker takes it.
    const bool endsSubpath =
        i + 1 == path.elementCount() || path.elementAt(i + 1).type == QPainterPath::MoveToElement;
    if (endsSubpath && e.type != QPainterPath::MoveToElement && QPointF(e) == start) out += 'Z';
  }
}

}  // namespace

class SvgPaintEngine final : public QPaintEngine {
 public:
  SvgPaintEngine(QIODevice& out, QSize size, const QString& title, const QString& description)
      : QPaintEngine(PaintEngineFeatures(AllFeatures) & ~PaintEngineFeatures(PerspectiveTransform)),
        out_(out),
        size_(size),
        title_(title),
        description_(description) {}

  bool begin(QPaintDevice*) override;
  bool end() override;
  void updateState(const QPaintEngineState& state) override;

  using QPaintEngine::drawEllipse;
  using QPaintEngine::drawLines;
  using QPaintEngine::drawPolygon;
  using QPaintEngine::drawRects;
  void drawRects(const QRectF* rects, int count) override;
  void drawLines(const QLineF* lines, int count) override;
  void drawEllipse(const QRectF& rect) override;
  void drawPath(const QPainterPath& path) override;
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override;
  void drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF& source) override;
  void drawImage(const QRectF& rect, const QImage& image, const QRectF& source,
                 Qt::ImageConversionFlags flags) override;
  void drawTextItem(const QPointF& p, const QTextItem& item) override;
  Type type() const override { return SVG; }

 private:
  enum Paint { kStroke = 1, kFill = 2 };

  // Starts an element `<name` in the clip group it belongs to; the caller adds the attributes.
  void Open(const char* name);
  // The common attributes: the stroke and fill of `paint`, the transform unless the
  // coordinates are mapped already, the opacity.
  void AppendStyle(int paint, Qt::FillRule rule = Qt::OddEvenFill, bool mapped = false);
  // Ends the element that Open started.
  void Close();
  // A cosmetic pen keeps its width in pixels whatever the transform, which SVG 1.1 cannot say of
  // a transformed element: what it strokes goes as a path mapped to the device's pixels.
  bool KeepsPixelWidth() const {
    return Stroked() && pen_.isCosmetic() && !transform_.isIdentity();
  }
  // `path` as a path element with the stroke and fill of `paint`.
  void WritePath(const QPainterPath& path, int paint);
  void AppendTransform(QByteArray& out) const;
  void AppendFont(QByteArray& out, const QFont& font) const;
  void FlushText();
  void Flush();
  void SetClip(const QPainterPath& devicePath, Qt::ClipOperation operation);
  bool Stroked() const { return pen_.style() != Qt::NoPen; }
  bool Filled() const { return brush_.style() != Qt::NoBrush; }

  QIODevice& out_;
  QSize size_;
  QString title_, description_;
  QByteArray buffer_;
  bool ok_ = true;
  bool started_ = false;

  QPen pen_;
  QBrush brush_;
  QTransform transform_;
  double opacity_ = 1;
  // The clip in device coordinates, whether there is one, and whether it is on (QPainter can
  // turn a clip off and on again).
  QPainterPath clip_;
  bool clipped_ = false;
  bool clipEnabled_ = true;
  // The clip paths written so far; the group open now clips with group_ (-1: no group).
  std::vector<QPainterPath> clips_;
  int group_ = -1;

  // A text element still open, so that the next item of the same line (another font's glyphs,
  // where the font has none for them) goes into the same element.
  struct {
    bool open = false;
    QByteArray style;
    double y = 0, end = 0;
  } text_;
};

bool SvgPaintEngine::begin(QPaintDevice*) {
  if (started_) return false;
  started_ = true;
  buffer_ +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
      " version=\"1.1\"";
  AppendAttribute(buffer_, "width", size_.width());
  AppendAttribute(buffer_, "height", size_.height());
  buffer_ += " viewBox=\"0 0 ";
  AppendNumber(buffer_, size_.width());
  buffer_ += ' ';
  AppendNumber(buffer_, size_.height());
  buffer_ += "\" xml:space=\"preserve\">\n<title>";
  AppendEscaped(buffer_, title_);
  buffer_ += "</title>\n<desc>";
  AppendEscaped(buffer_, description_);
  buffer_ += "</desc>\n";
  return true;
}

bool SvgPaintEngine::end() {
  FlushText();
  if (group_ >= 0) buffer_ += "</g>\n";
  group_ = -1;
  buffer_ += "</svg>\n";
  Flush();
  return ok_;
}

void SvgPaintEngine::Flush() {
  if (ok_ && !buffer_.isEmpty()) ok_ = out_.write(buffer_) == buffer_.size();
  buffer_.clear();
}

void SvgPaintEngine::updateState(const QPaintEngineState& state) {
  const DirtyFlags dirty = state.state();
  if (dirty & DirtyPen) pen_ = state.pen();
  if (dirty & DirtyBrush) brush_ = state.brush();
  if (dirty & DirtyTransform) transform_ = state.transform();
  if (dirty & DirtyOpacity) opacity_ = state.opacity();
  // A clip comes in the coordinates of the transform it was set under, which QPainter has
  // just handed over with it.
  if (dirty & DirtyClipPath) SetClip(transform_.map(state.clipPath()), state.clipOperation());
  if (dirty & DirtyClipRegion) {
    QPainterPath path;
    path.addRegion(state.clipRegion());
    SetClip(transform_.map(path), state.clipOperation());
  }
  if (dirty & DirtyClipEnabled) clipEnabled_ = state.isClipEnabled();
}

void SvgPaintEngine::SetClip(const QPainterPath& devicePath, Qt::ClipOperation operation) {
  switch (operation) {
    case Qt::NoClip:
      clip_ = QPainterPath();
      clipped_ = false;
      return;
    case Qt::ReplaceClip:
      clip_ = devicePath;
      break;
    case Qt::IntersectClip:
      clip_ = clipped_ ? clip_.intersected(devicePath) : devicePath;
      break;
  }
  clipped_ = true;
}

void SvgPaintEngine::Open(const char* name) {
  FlushText();
  int wanted = -1;
  if (clipped_ && clipEnabled_) {
    const auto known = std::find(clips_.begin(), clips_.end(), clip_);
    wanted = static_cast<int>(known - clips_.begin());
    if (known == clips_.end()) {
      clips_.push_back(clip_);
      buffer_ += "<defs><clipPath id=\"clip";
      buffer_ += QByteArray::number(wanted);
      buffer_ += "\"><path d=\"";
      AppendPathData(buffer_, clip_);
      buffer_ += '"';
      if (clip_.fillRule() == Qt::OddEvenFill) buffer_ += " clip-rule=\"evenodd\"";
      buffer_ += "/></clipPath></defs>\n";
    }
  }
  if (wanted != group_) {
    if (group_ >= 0) buffer_ += "</g>\n";
    if (wanted >= 0) {
      buffer_ += "<g clip-path=\"url(#clip";
      buffer_ += QByteArray::number(wanted);
      buffer_ += ")\">\n";
    }
    group_ = wanted;
  }
  buffer_ += '<';
  buffer_ += name;
}

void SvgPaintEngine::AppendTransform(QByteArray& out) const {
  if (transform_.isIdentity()) return;
  out += " transform=\"matrix(";
  const double m[] = {transform_.m11(), transform_.m12(), transform_.m21(),
                      transform_.m22(), transform_.dx(),  transform_.dy()};
  for (int i = 0; i < 6; ++i) {
    if (i > 0) out += ' ';
    AppendNumber(out, m[i], i < 4 ? 6 : 3);
  }
  out += ")\"";
}

void SvgPaintEngine::AppendStyle(int paint, Qt::FillRule rule, bool mapped) {
  if ((paint & kFill) && Filled()) {
    const QColor colour = BrushColour(brush_);
    AppendAttribute(buffer_, "fill", ColourName(colour));
    if (colour.alphaF() < 1) AppendAttribute(buffer_, "fill-opacity", colour.alphaF());
    if (rule == Qt::OddEvenFill) buffer_ += " fill-rule=\"evenodd\"";
  } else {
    buffer_ += " fill=\"none\"";
  }
  if ((paint & kStroke) && Stroked()) {
    const QColor colour = BrushColour(pen_.brush());
    AppendAttribute(buffer_, "stroke", ColourName(colour));
    if (colour.alphaF() < 1) AppendAttribute(buffer_, "stroke-opacity", colour.alphaF());
    // A cosmetic pen of width 0 draws one pixel wide.
    const double width = pen_.widthF() > 0 ? pen_.widthF() : 1;
    AppendAttribute(buffer_, "stroke-width", width);
    // SVG's own are butt caps and miter joins; Qt's miter limit is not SVG's.
    const Qt::PenCapStyle cap = pen_.capStyle();
    if (cap == Qt::SquareCap || cap == Qt::RoundCap)
      AppendAttribute(buffer_, "stroke-linecap", cap == Qt::SquareCap ? "square" : "round");
    const Qt::PenJoinStyle join = pen_.joinStyle();
    if (join == Qt::BevelJoin || join == Qt::RoundJoin)
      AppendAttribute(buffer_, "stroke-linejoin", join == Qt::BevelJoin ? "bevel" : "round");
    else
      AppendAttribute(buffer_, "stroke-miterlimit", std::max(1.0, pen_.miterLimit()));
    if (pen_.style() != Qt::SolidLine) {
      // Qt gives the dashes in pen widths, SVG in user units.
      const QList<qreal> dashes = pen_.dashPattern();
      if (!dashes.isEmpty()) {
        buffer_ += " stroke-dasharray=\"";
        for (qsizetype i = 0; i < dashes.size(); ++i) {
          if (i > 0) buffer_ += ',';
          AppendNumber(buffer_, dashes[i] * width);
        }
        buffer_ += '"';
        if (pen_.dashOffset() != 0)
          AppendAttribute(buffer_, "stroke-dashoffset", pen_.dashOffset() * width);
      }
    }
  }
  if (!mapped) AppendTransform(buffer_);
  if (opacity_ < 1) AppendAttribute(buffer_, "opacity", opacity_);
}

void SvgPaintEngine::Close() {
  buffer_ += "/>\n";
  if (buffer_.size() > (1 << 16)) Flush();
}

void SvgPaintEngine::drawRects(const QRectF* rects, int count) {
  if (!Stroked() && !Filled()) return;
  if (KeepsPixelWidth()) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (int i = 0; i < count; ++i) path.addRect(rects[i]);
    WritePath(path, kStroke | kFill);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const QRectF r = rects[i].normalized();
    Open("rect");
    AppendAttribute(buffer_, "x", r.x());
    AppendAttribute(buffer_, "y", r.y());
    AppendAttribute(buffer_, "width", r.width());
    AppendAttribute(buffer_, "height", r.height());
    AppendStyle(kStroke | kFill, Qt::WindingFill);
    Close();
  }
}

void SvgPaintEngine::drawLines(const QLineF* lines, int count) {
  if (!Stroked()) return;
  if (KeepsPixelWidth()) {
    QPainterPath path;
    for (int i = 0; i < count; ++i) {
      path.moveTo(lines[i].p1());
      path.lineTo(lines[i].p2());
    }
    WritePath(path, kStroke);
    return;
  }
  for (int i = 0; i < count; ++i) {
    Open("line");
    AppendAttribute(buffer_, "x1", lines[i].x1());
    AppendAttribute(buffer_, "y1", lines[i].y1());
    AppendAttribute(buffer_, "x2", lines[i].x2());
    AppendAttribute(buffer_, "y2", lines[i].y2());
    AppendStyle(kStroke);
    Close();
  }
}

void SvgPaintEngine::drawEllipse(const QRectF& rect) {
  if (!Stroked() && !Filled()) return;
  const QRectF r = rect.normalized();
  if (KeepsPixelWidth()) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(r);
    WritePath(path, kStroke | kFill);
    return;
  }
  const QPointF c = r.center();
  const bool circle = r.width() == r.height();
  Open(circle ? "circle" : "ellipse");
  AppendAttribute(buffer_, "cx", c.x());
  AppendAttribute(buffer_, "cy", c.y());
  if (circle) {
    AppendAttribute(buffer_, "r", r.width() / 2);
  } else {
    AppendAttribute(buffer_, "rx", r.width() / 2);
    AppendAttribute(buffer_, "ry", r.height() / 2);
  }
  AppendStyle(kStroke | kFill, Qt::WindingFill);
  Close();
}

void SvgPaintEngine::drawPath(const QPainterPath& path) {
  if ((!Stroked() && !Filled()) || path.isEmpty()) return;
  WritePath(path, kStroke | kFill);
}

void SvgPaintEngine::WritePath(const QPainterPath& path, int paint) {
  const bool mapped = KeepsPixelWidth();
  Open("path");
  buffer_ += " d=\"";
  AppendPathData(buffer_, mapped ? transform_.map(path) : path);
  buffer_ += '"';
  AppendStyle(paint, path.fillRule(), mapped);
  Close();
}

void SvgPaintEngine::drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) {
  if (count < 1) return;
  const bool line = mode == PolylineMode;
  if (!Stroked() && (line || !Filled())) return;
  const int paint = line ? kStroke : kStroke | kFill;
  const Qt::FillRule rule = mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill;
  if (KeepsPixelWidth()) {
    QPainterPath path;
    path.setFillRule(rule);
    path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
    if (!line) path.closeSubpath();
    WritePath(path, paint);
    return;
  }
  Open(line ? "polyline" : "polygon");
  buffer_ += " points=\"";
  for (int i = 0; i < count; ++i) {
    if (i > 0) buffer_ += ' ';
    AppendNumber(buffer_, points[i].x());
    buffer_ += ',';
    AppendNumber(buffer_, points[i].y());
  }
  buffer_ += '"';
  AppendStyle(paint, rule);
  Close();
}

void SvgPaintEngine::drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF& source) {
  drawImage(rect, pixmap.toImage(), source, Qt::AutoColor);
}

void SvgPaintEngine::drawImage(const QRectF& rect, const QImage& image, const QRectF& source,
                               Qt::ImageConversionFlags) {
  const QRect part = source.toAlignedRect().intersected(image.rect());
  if (part.isEmpty() || rect.isEmpty()) return;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!(part == image.rect() ? image : image.copy(part)).save(&buffer, "PNG")) return;
  Open("image");
  AppendAttribute(buffer_, "x", rect.x());
  AppendAttribute(buffer_, "y", rect.y());
  AppendAttribute(buffer_, "width", rect.width());
  AppendAttribute(buffer_, "height", rect.height());
  buffer_ += " preserveAspectRatio=\"none\"";
  AppendTransform(buffer_);
  if (opacity_ < 1) AppendAttribute(buffer_, "opacity", opacity_);
  buffer_ += " xlink:href=\"data:image/png;base64,";
  buffer_ += png.toBase64();
  buffer_ += '"';
  Close();
}

void SvgPaintEngine::AppendFont(QByteArray& out, const QFont& font) const {
  QStringList families = font.families();
  if (families.isEmpty()) families = {font.family()};
  out += " font-family=\"";
  bool first = true;
  for (QString family : families) {
    family.remove('\'').remove('\\');
    if (family.isEmpty()) continue;
    if (!first) out += ", ";
    first = false;
    out += '\'';
    AppendEscaped(out, family);
    out += '\'';
  }
  // The generic family of the style hint, for a viewer that has none of the named ones.
  static constexpr struct {
    QFont::StyleHint hint;
    const char* family;
  } kGeneric[] = {{QFont::SansSerif, "sans-serif"}, {QFont::Serif, "serif"},
                  {QFont::TypeWriter, "monospace"}, {QFont::Monospace, "monospace"},
                  {QFont::Cursive, "cursive"},      {QFont::Fantasy, "fantasy"}};
  const char* generic = nullptr;
  for (const auto& g : kGeneric)
    if (g.hint == font.styleHint()) generic = g.family;
  if (generic != nullptr) {
    if (!first) out += ", ";
    out += generic;
  }
  out += '"';
  const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * kDpi / 72;
  AppendAttribute(out, "font-size", pixels);
  if (font.weight() != QFont::Normal) {
    // CSS weights go by hundreds, as Qt's do.
    const int weight = std::clamp((font.weight() + 50) / 100 * 100, 100, 900);
    AppendAttribute(out, "font-weight", weight);
  }
  if (font.style() != QFont::StyleNormal)
    out +=
        font.style() == QFont::StyleItalic ? " font-style=\"italic\"" : " font-style=\"oblique\"";
}

void SvgPaintEngine::drawTextItem(const QPointF& p, const QTextItem& item) {
  if (!Stroked() || item.text().isEmpty()) return;
  // Everything but the place: the same for the items of one line in one font and colour.
  QByteArray style;
  AppendFont(style, item.font());
  const QColor colour = BrushColour(pen_.brush());
  AppendAttribute(style, "fill", ColourName(colour));
  if (colour.alphaF() < 1) AppendAttribute(style, "fill-opacity", colour.alphaF());
  AppendTransform(style);
  if (opacity_ < 1) AppendAttribute(style, "opacity", opacity_);
  const bool rtl = item.renderFlags() & QTextItem::RightToLeft;
  if (text_.open && !rtl && style == text_.style && std::abs(p.y() - text_.y) < 1e-6 &&
      std::abs(p.x() - text_.end) < 1e-3) {
    AppendEscaped(buffer_, item.text());
    text_.end += item.width();
    return;
  }
  Open("text");
  // A right-to-left item is given from its left; its first character is at its right.
  AppendAttribute(buffer_, "x", rtl ? p.x() + item.width() : p.x());
  AppendAttribute(buffer_, "y", p.y());
  if (rtl) buffer_ += " direction=\"rtl\" unicode-bidi=\"embed\"";
  buffer_ += style;
  buffer_ += '>';
  AppendEscaped(buffer_, item.text());
  text_ = {!rtl, style, p.y(), p.x() + item.width()};
  if (rtl) buffer_ += "</text>\n";
}

void SvgPaintEngine::FlushText() {
  if (!text_.open) return;
  text_.open = false;
  buffer_ += "</text>\n";
  if (buffer_.size() > (1 << 16)) Flush();
}

SvgPaintDevice::SvgPaintDevice(QIODevice& out, QSize size, const QString& title,
                               const QString& description)
    : size_(size), engine_(std::make_unique<SvgPaintEngine>(out, size, title, description)) {}

SvgPaintDevice::~SvgPaintDevice() = default;

QPaintEngine* SvgPaintDevice::paintEngine() const {
  return engine_.get();
}

int SvgPaintDevice::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth:
      return size_.width();
    case PdmHeight:
      return size_.height();
    case PdmWidthMM:
      return static_cast<int>(std::lround(size_.width() * 25.4 / kDpi));
    case PdmHeightMM:
      return static_cast<int>(std::lround(size_.height() * 25.4 / kDpi));
    case PdmNumColors:
      return std::numeric_limits<int>::max();
    case PdmDepth:
      return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
      return kDpi;
    case PdmDevicePixelRatio:
      return 1;
    case PdmDevicePixelRatioScaled:
      return static_cast<int>(devicePixelRatioFScale());
    default:
      return QPaintDevice::metric(metric);
  }
}

}  // namespace zarnak

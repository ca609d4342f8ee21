// The SVG paint device against QPainter's own raster engine: one drawing of what the device
// turns into SVG elements, on a QImage and into an SVG file that librsvg draws; the texts that
// XML cannot hold as they are; and a document that cannot be written whole.
#include "chart/svg_paint_device.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "tests/chart/svg_reading.h"
#include "tests/support/temp_dir.h"

namespace zarnak {
namespace {

using testing::TempDir;

constexpr int kWidth = 400, kHeight = 300;

QFont SceneFont(int pixels, bool bold) {
  QFont font;
  font.setFamilies({"Liberation Sans", "DejaVu Sans"});
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// Transforms, a cosmetic pen under one, a dashed pen with round caps, a brush and a painter opacity
// below one, a clip narrowed by a second, an odd-even polygon, an ellipse, a line, a curve, an
// image, and text turned by the transform.
void DrawScene(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(QRectF(0, 0, kWidth, kHeight), Qt::white);
  p.save();
  p.translate(200, 150);
  p.rotate(30);
  p.scale(1.5, 1);
  p.setPen(QPen(QColor(0, 0, 200), 6, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(200, 0, 0, 128));
  p.drawRect(QRectF(-60, -40, 120, 80));
  p.restore();

  p.save();
  p.setClipRect(QRectF(20, 20, 160, 120));
  QPainterPath round;
  round.addEllipse(QRectF(0, 0, 150, 150));
  p.setClipPath(round, Qt::IntersectClip);
  p.setPen(QPen(Qt::black, 10, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  p.setBrush(QColor(0, 120, 0));
  const QPointF star[] = {{100, 10}, {130, 140}, {20, 60}, {180, 60}, {70, 140}};
  p.drawPolygon(star, 5, Qt::OddEvenFill);
  p.restore();

  p.setOpacity(0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(QPointF(320, 60), 50, 30);
  p.setOpacity(1);
  p.setPen(QPen(QColor(120, 60, 0), 3));
  p.drawLine(QPointF(220, 290), QPointF(390, 200));
  QPainterPath curve(QPointF(20, 280));
  curve.cubicTo(60, 180, 120, 320, 180, 220);
  p.setBrush(Qt::NoBrush);
  p.drawPath(curve);
  QImage tile(8, 8, QImage::Format_RGB32);
  tile.fill(QColor(0, 160, 160));
  p.drawImage(QRectF(340, 240, 40, 40), tile);

  // A cosmetic pen keeps its width in pixels under the transform.
  p.save();
  p.scale(4, 4);
  QPen cosmetic(QColor(200, 0, 200), 2);
  cosmetic.setCosmetic(true);
  p.setPen(cosmetic);
  p.drawEllipse(QRectF(2.5, 40, 20, 12.5));
  p.restore();

  p.setPen(Qt::black);
  p.setFont(SceneFont(28, true));
  p.save();
  p.translate(230, 170);
  p.rotate(-20);
  p.drawText(QPointF(0, 0), "Zarnak");
  p.restore();
}

TEST(SvgPaintDevice, DrawsWhatQPainterDrawsOnAnImage) {
  TempDir dir;
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  {
    QPainter painter(&image);
    DrawScene(painter);
  }
  const std::string file = dir.File("scene.svg");
  {
    QFile out(QString::fromStdString(file));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    SvgPaintDevice svg(out, QSize(kWidth, kHeight), "A scene", "Every kind of shape");
    QPainter painter;
    ASSERT_TRUE(painter.begin(&svg));
    DrawScene(painter);
    EXPECT_TRUE(painter.end());
    EXPECT_FALSE(painter.begin(&svg)) << "one document, painted once";
  }
  const testing::SvgDocument read = testing::ReadSvg(file);
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.root, "http://www.w3.org/2000/svg svg");
  EXPECT_EQ(read.viewBox, "0 0 400 300");
  EXPECT_EQ(read.title, "A scene");
  EXPECT_EQ(read.texts, std::vector<std::string>{"Zarnak"});

  const QImage drawn = testing::DrawnByLibrsvg(file, dir);
  if (drawn.isNull()) return;
  ASSERT_EQ(drawn.size(), image.size());
  // All but the edges, which two renderers smooth differently, and the letters' hinting.
  EXPECT_LT(testing::DifferingPixels(image, drawn), kWidth * kHeight / 200);
}

// A QIODevice that takes the first `room` bytes and refuses the rest, as a full disk does.
class FullDevice : public QIODevice {
 public:
  explicit FullDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char*, qint64 size) override {
    if (size > room_) return -1;
    room_ -= size;
    return size;
  }

 private:
  qint64 room_;
};

TEST(SvgPaintDevice, TextsThatXmlCannotHoldAsTheyAreAndAWriteThatFails) {
  TempDir dir;
  const struct {
    QString text;
    std::string read;  // as an XML reader gives it back
  } cases[] = {
      {"a < b && c > \"d\" 'e'", "a < b && c > \"d\" 'e'"},
      {QString::fromUtf8("\xce\xb1 Cen, \xe2\x84\xab, \xf0\x9f\x94\xad"),  // a surrogate pair
       "\xce\xb1 Cen, \xe2\x84\xab, \xf0\x9f\x94\xad"},
      {QString("bell") + QChar(7) + QChar(0) + "end",
       "bell\xef\xbf\xbd\xef\xbf\xbd"
       "end"},
      {QString("lone") + QChar(0xD800) + "surrogate", "lone\xef\xbf\xbdsurrogate"},
      {"two  spaces", "two  spaces"},
  };
  for (const auto& c : cases) {
    const std::string file = dir.File("text.svg");
    {
      QFile out(QString::fromStdString(file));
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      SvgPaintDevice svg(out, QSize(200, 100), c.text, c.text);
      QPainter painter(&svg);
      painter.setFont(SceneFont(12, false));
      painter.drawText(QPointF(10, 50), c.text);
    }
    const testing::SvgDocument read = testing::ReadSvg(file);
    ASSERT_EQ(read.error, "") << c.read;
    EXPECT_EQ(read.title, c.read);
    EXPECT_EQ(read.texts, std::vector<std::string>{c.read});
  }

  // A document long enough to be written in several pieces: whether its start, its middle or
  // only its last byte cannot be written, the painter's end says so.
  auto paint = [](QIODevice& out) {
    SvgPaintDevice svg(out, QSize(200, 100), "lines", "");
    QPainter painter;
    if (!painter.begin(&svg)) return false;
    for (int i = 0; i < 2000; ++i) painter.drawLine(QLineF(i * 0.1, 0, 0, i * 0.1));
    return painter.end();
  };
  QBuffer whole;
  whole.open(QIODevice::WriteOnly);
  ASSERT_TRUE(paint(whole));
  const qint64 size = whole.size();
  ASSERT_GT(size, 3 << 16) << "more than one piece";
  for (const qint64 room : {qint64{0}, size / 2, size - 1}) {
    FullDevice out(room);
    EXPECT_FALSE(paint(out)) << room << " of " << size;
  }
  FullDevice enough(size);
  EXPECT_TRUE(paint(enough));
}

}  // namespace
}  // namespace zarnak

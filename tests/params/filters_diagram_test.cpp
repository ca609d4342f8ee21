// The filters dialog's diagram: a 24-bit picture of the sky rectangle with three ticks along
// each side, S above, N below, E left, W right, (1,1) at the upper left and (2,2) at the lower
// right, all of it inside the part that the dialog's picture box shows.
#include "params/filters_diagram.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <utility>

namespace zarnak::testing {
namespace {

bool IsGround(const QImage& image, int x, int y) {
  return image.pixelColor(x, y) == kDiagramGround;
}
// Lettering is smoothed, so a red letter has pixels between red and the ground.
bool IsReddish(const QColor& c) {
  return c.red() > c.blue() + 60 && c.red() > c.green() + 60;
}
bool IsBluish(const QColor& c) {
  return c.blue() > c.red() + 60 && c.blue() > c.green() + 60;
}

// The bounding box of the pixels in `area` that pass `test`; empty when none does.
template <typename Test>
QRect InkBox(const QImage& image, const QRect& area, Test test) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (test(image.pixelColor(x, y))) box |= QRect(x, y, 1, 1);
  return box;
}

// How many separate runs of ink lie along a row or column of pixels.
int InkRuns(const QImage& image, QPoint from, QPoint step, int count) {
  int runs = 0;
  bool inRun = false;
  for (int i = 0; i < count; ++i, from += step) {
    const bool ink = image.pixelColor(from) == kDiagramInk;
    if (ink && !inRun) ++runs;
    inRun = ink;
  }
  return runs;
}

TEST(FiltersDiagram, SizeColourDepthAndGround) {
  const QImage image = FiltersDiagram();
  EXPECT_EQ(image.size(), QSize(113, 77));
  EXPECT_EQ(image.format(), QImage::Format_RGB888);
  EXPECT_EQ(image.depth(), 24);
  EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 255, 220));
  // Nothing is drawn where the dialog's box cuts the picture off.
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (!kDiagramShown.contains(x, y)) {
        ASSERT_TRUE(IsGround(image, x, y)) << x << "," << y;
      }
    }
  }
  // The box is 1575 x 1150 twips: 105 x 76.7 pixels, to the nearest pixel 105 x 77.
  EXPECT_EQ(kDiagramShown.size(), QSize(105, 77));
}

TEST(FiltersDiagram, ARectangleWithThreeTicksAlongEachSide) {
  const QImage image = FiltersDiagram();
  const QRect f = kDiagramFrame;
  // The four sides, whole but for the corner marks.
  for (int x = f.left() + 2; x <= f.right() - 2; ++x) {
    EXPECT_EQ(image.pixelColor(x, f.top()), kDiagramInk) << "top " << x;
    EXPECT_EQ(image.pixelColor(x, f.bottom()), kDiagramInk) << "bottom " << x;
  }
  for (int y = f.top() + 2; y <= f.bottom() - 2; ++y) {
    EXPECT_EQ(image.pixelColor(f.left(), y), kDiagramInk) << "left " << y;
    EXPECT_EQ(image.pixelColor(f.right(), y), kDiagramInk) << "right " << y;
  }
  // Two pixels inside each side, the ticks cross the line three times.
  const int across = f.width() - 10, down = f.height() - 10;
  EXPECT_EQ(InkRuns(image, {f.left() + 5, f.top() + 2}, {1, 0}, across), 3) << "top";
  EXPECT_EQ(InkRuns(image, {f.left() + 5, f.bottom() - 2}, {1, 0}, across), 3) << "bottom";
  EXPECT_EQ(InkRuns(image, {f.left() + 2, f.top() + 5}, {0, 1}, down), 3) << "left";
  EXPECT_EQ(InkRuns(image, {f.right() - 2, f.top() + 5}, {0, 1}, down), 3) << "right";
  // The middle of the rectangle is bare.
  const QRect middle = f.adjusted(6, 6, -6, -6);
  EXPECT_TRUE(InkBox(image, middle, [](const QColor& c) { return c != kDiagramGround; }).isNull());
}

TEST(FiltersDiagram, CompassLettersCentredOnTheirSides) {
  const QImage image = FiltersDiagram();
  const QRect f = kDiagramFrame;
  const int right = kDiagramShown.right(), bottom = kDiagramShown.bottom();
  const QPoint centre = f.center();
  const auto ink = [](const QColor& c) { return IsBluish(c); };
  struct Side {
    const char* letter;
    QRect area;
    bool horizontal;  // centred left to right (above or below) rather than top to bottom
  };
  const Side sides[] = {
      {"S above", QRect(f.left() + 2, 0, f.width() - 4, f.top() - 1), true},
      {"N below", QRect(f.left() + 2, f.bottom() + 2, f.width() - 4, bottom - f.bottom() - 1),
       true},
      {"E left", QRect(0, f.top() + 2, f.left() - 2, f.height() - 4), false},
      {"W right", QRect(f.right() + 2, f.top() + 2, right - f.right() - 1, f.height() - 4), false},
  };
  for (const Side& side : sides) {
    const QRect box = InkBox(image, side.area, ink);
    ASSERT_FALSE(box.isNull()) << side.letter;
    EXPECT_GE(box.height(), 5) << side.letter;
    const double middle =
        side.horizontal ? (box.left() + box.right()) / 2.0 : (box.top() + box.bottom()) / 2.0;
    EXPECT_NEAR(middle, side.horizontal ? centre.x() : centre.y(), 1.5) << side.letter;
  }
}

TEST(FiltersDiagram, CornerOneUpperLeftCornerTwoLowerRight) {
  const QImage image = FiltersDiagram();
  const QRect f = kDiagramFrame;
  const int right = kDiagramShown.right(), bottom = kDiagramShown.bottom();
  EXPECT_EQ(image.pixelColor(f.topLeft()), kDiagramCornerInk);
  EXPECT_EQ(image.pixelColor(f.bottomRight()), kDiagramCornerInk);
  const auto red = [](const QColor& c) { return IsReddish(c); };
  // The labels beside the corners: wider than tall, as "(1,1)" and "(2,2)" are.
  const QRect one = InkBox(image, QRect(0, 0, f.left() - 1, f.top() - 1), red);
  const QRect two = InkBox(
      image, QRect(f.right() + 2, f.bottom() + 2, right - f.right() - 1, bottom - f.bottom() - 1),
      red);
  ASSERT_FALSE(one.isNull());
  ASSERT_FALSE(two.isNull());
  EXPECT_GT(one.width(), one.height());
  EXPECT_GT(two.width(), two.height());
  // No corner mark at the other two corners.
  EXPECT_TRUE(
      InkBox(image, QRect(0, f.bottom() + 2, f.left() - 1, bottom - f.bottom() - 1), red).isNull());
  EXPECT_TRUE(
      InkBox(image, QRect(f.right() + 2, 0, right - f.right() - 1, f.top() - 1), red).isNull());
}

// The rows of `mark` drawn in the marks' lettering on the ground that its ink reaches: the
// first and the last, on a baseline at row 12.
std::pair<int, int> MarkRows(QChar mark) {
  QImage image(24, 24, QImage::Format_RGB888);
  image.fill(kDiagramGround);
  {
    QPainter painter(&image);
    painter.setPen(kDiagramCornerInk);
    painter.setFont(DiagramMarkFont());
    painter.drawText(8, 12, QString(mark));
  }
  const QRect box = InkBox(image, image.rect(), IsReddish);
  return {box.top(), box.bottom()};
}

// The marks' comma reads as a comma, never as a full stop ("(1.1)"): its tail hangs two rows
// or more below the last row of a full stop drawn on the same line, and it stands taller.
TEST(FiltersDiagram, TheMarksCommaHangsBelowTheLineAFullStopSitsOn) {
  const auto [commaTop, commaBottom] = MarkRows(QLatin1Char(','));
  const auto [stopTop, stopBottom] = MarkRows(QLatin1Char('.'));
  ASSERT_GE(commaTop, 0);
  ASSERT_GE(stopTop, 0);
  EXPECT_GE(commaBottom, stopBottom + 2) << "comma rows " << commaTop << " to " << commaBottom
                                         << ", full stop rows " << stopTop << " to " << stopBottom;
  EXPECT_GT(commaBottom - commaTop, stopBottom - stopTop);
}

}  // namespace
}  // namespace zarnak::testing

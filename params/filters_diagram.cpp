#include "params/filters_diagram.h"

#include <QPainter>
#include <QPen>

#include "platform/window_layout.h"

namespace zarnak {

namespace {

// Three tick marks along each side, at its quarters, 4 pixels long and pointing inwards.
void DrawTicks(QPainter& painter, const QRect& frame) {
  constexpr int kLength = 4;
  for (int k = 1; k <= kDiagramTicksPerSide; ++k) {
    const int x = (frame.left() * (4 - k) + frame.right() * k) / 4;
    const int y = (frame.top() * (4 - k) + frame.bottom() * k) / 4;
    painter.drawLine(x, frame.top() + 1, x, frame.top() + kLength);
    painter.drawLine(x, frame.bottom() - 1, x, frame.bottom() - kLength);
    painter.drawLine(frame.left() + 1, y, frame.left() + kLength, y);
    painter.drawLine(frame.right() - 1, y, frame.right() - kLength, y);
  }
}

// A corner mark: a small square on the corner and its label beside it.
void DrawCorner(QPainter& painter, const QPoint& corner, const QRect& labelBox, int alignment,
                const QString& label) {
  painter.fillRect(QRect(corner - QPoint(1, 1), QSize(3, 3)), kDiagramCornerInk);
  painter.drawText(labelBox, alignment, label);
}

// The diagram's lettering, sized in pixels since the picture has a fixed pixel size.
QFont LetterFont(int pixels, bool bold) {
  QFont font = SansFont(QStringLiteral("MS Sans Serif"), 8.25, bold);
  font.setPixelSize(pixels);
  return font;
}

}  // namespace

// As the compass letters: at 10 pixels bold the comma's tail hangs clearly below the line (at
// 8 pixels regular it is a dot a pixel taller than a full stop, and "(1,1)" reads "(1.1)"),
// and "(1,1)" still fits the 21 pixels beside the corner.
QFont DiagramMarkFont() {
  return LetterFont(10, true);
}

QImage FiltersDiagram() {
  QImage image(kDiagramSize, QImage::Format_RGB888);
  image.fill(kDiagramGround);

  const QRect f = kDiagramFrame;
  QPainter painter(&image);
  painter.setPen(QPen(kDiagramInk, 1));
  painter.drawLine(f.topLeft(), f.topRight());
  painter.drawLine(f.topRight(), f.bottomRight());
  painter.drawLine(f.bottomRight(), f.bottomLeft());
  painter.drawLine(f.bottomLeft(), f.topLeft());
  DrawTicks(painter, f);

  // The compass letters, each centred on its side: south above, north below, east to the left
  // and west to the right, as the sky looks with south at the top.
  painter.setFont(LetterFont(10, true));
  painter.drawText(QRect(f.left(), 2, f.width(), 13), Qt::AlignCenter, QStringLiteral("S"));
  painter.drawText(QRect(f.left(), f.bottom() + 2, f.width(), 13), Qt::AlignCenter,
                   QStringLiteral("N"));
  painter.drawText(QRect(f.left() - 14, f.top(), 12, f.height()), Qt::AlignCenter,
                   QStringLiteral("E"));
  painter.drawText(QRect(f.right() + 3, f.top(), 12, f.height()), Qt::AlignCenter,
                   QStringLiteral("W"));

  painter.setPen(kDiagramCornerInk);
  painter.setFont(DiagramMarkFont());
  DrawCorner(painter, f.topLeft(), QRect(0, 2, f.left() - 1, 13), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("(1,1)"));
  DrawCorner(painter, f.bottomRight(),
             QRect(f.right() + 2, f.bottom() + 2, kDiagramShown.right() - f.right() - 1, 13),
             Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("(2,2)"));
  return image;
}

}  // namespace zarnak

#include "resources/pictures.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace zarnak {

namespace {

// Colours of the sixteen-colour VGA palette that the pictures use.
const QColor kNavy(0, 0, 128);
const QColor kWhite(255, 255, 255);
const QColor kYellow(255, 255, 0);
const QColor kSilver(192, 192, 192);
const QColor kGrey(128, 128, 128);
const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kCyan(0, 255, 255);

// The scene on a 32 x 32 grid: sky, stars, ground, the dome with its open slit and the
// telescope looking out of it. `painter` is scaled to the picture's size by the caller.
void DrawObservatory(QPainter& painter) {
  painter.fillRect(QRect(0, 0, 32, 32), kNavy);
  painter.setPen(Qt::NoPen);
  // Stars: single points, one bright yellow one with rays.
  const QPoint stars[] = {{3, 3}, {9, 6}, {27, 4}, {22, 9}, {5, 12}, {29, 13}, {13, 2}};
  for (const QPoint& star : stars) painter.fillRect(QRect(star, QSize(1, 1)), kWhite);
  painter.fillRect(QRect(24, 1, 1, 5), kYellow);
  painter.fillRect(QRect(22, 3, 5, 1), kYellow);
  // Ground and the drum of the building.
  painter.fillRect(QRect(0, 27, 32, 5), kGreen);
  painter.fillRect(QRect(6, 21, 20, 7), kGrey);
  painter.fillRect(QRect(14, 24, 4, 4), kBlack);  // the door
  // The dome: a half disc on the drum.
  painter.setBrush(kSilver);
  painter.drawChord(QRectF(6, 11, 20, 20), 0, 180 * 16);
  // The slit, open towards the sky, and the telescope in it.
  painter.fillRect(QRectF(15, 11.5, 2.5, 9.5), kBlack);
  painter.setBrush(kCyan);
  painter.drawPolygon(QPolygonF({{15.5, 17}, {17, 17}, {22, 8}, {20.5, 7}}));
}

}  // namespace

QImage ProgramIconImage(int pixels) {
  QImage image(pixels, pixels, QImage::Format_ARGB32);
  image.fill(kNavy);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, pixels > 32);
  painter.scale(pixels / 32.0, pixels / 32.0);
  DrawObservatory(painter);
  return image;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
  return icon;
}

QPixmap LogoPicture() {
  QImage image(kLogoSize, QImage::Format_RGB32);
  image.fill(kNavy);
  QPainter painter(&image);
  // The observatory on the left, 61 pixels high, the maker's name beside it.
  painter.save();
  painter.scale(kLogoSize.height() / 32.0, kLogoSize.height() / 32.0);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setClipRect(QRect(0, 0, 30, 32));
  DrawObservatory(painter);
  painter.restore();
  painter.fillRect(QRect(57, 0, 21, kLogoSize.height()), kNavy);
  QFont font(QStringLiteral("Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(9);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(kYellow);
  // The name written downwards, one letter a line.
  const QString name = QStringLiteral("VIRTA");
  for (int i = 0; i < name.size(); ++i)
    painter.drawText(QRect(58, 3 + i * 11, 19, 11), Qt::AlignCenter, name.mid(i, 1));
  return QPixmap::fromImage(image);
}

QPixmap Banner(const QString& words, QSize size, QFont font) {
  QPixmap banner(size);
  banner.fill(kBannerBackground);
  QPainter painter(&banner);
  while (font.pointSizeF() > 6 && QFontMetrics(font).horizontalAdvance(words) > size.width() - 8)
    font.setPointSizeF(font.pointSizeF() - 0.5);
  painter.setFont(font);
  painter.setPen(kBannerText);
  painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, words);
  return banner;
}

}  // namespace zarnak

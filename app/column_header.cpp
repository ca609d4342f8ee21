/*
 * Paints a header line word by word, each word at an x given from outside. Words() cuts the
 * label's text at paint time, and SetWordStarts() stores the positions and asks for a repaint, so
 * text and positions can be set in either order.
 */
#include "app/column_header.h"

#include <QPainter>
#include <QRegularExpression>
#include <algorithm>

namespace zarnak {

ColumnHeader::ColumnHeader(QWidget* parent) : QLabel(parent) {}

QStringList ColumnHeader::Words(const QString& text) {
  static const QRegularExpression gap(QStringLiteral(" {2,}"));
  return text.trimmed().split(gap, Qt::SkipEmptyParts);
}

void ColumnHeader::SetWordStarts(std::vector<int> starts) {
  starts_ = std::move(starts);
  update();
}

void ColumnHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  painter.setPen(palette().color(QPalette::WindowText));
  const QRect box = contentsRect();
  const QFontMetrics metrics(font());
  const QStringList words = Words(text());
  static const QRegularExpression ink(QStringLiteral("\\S"));
  // indexOf() gives -1 for an empty or blank text; the max turns that into no indent.
  int x = box.left() +
          metrics.horizontalAdvance(text().left(std::max<qsizetype>(0, text().indexOf(ink))));
  for (qsizetype i = 0; i < words.size(); ++i) {
    // With starts {0, 90} and three words, the third begins at 90 plus the width of the second and
    // one blank.
    if (static_cast<std::size_t>(i) < starts_.size()) x = starts_[static_cast<std::size_t>(i)];
    painter.drawText(QRect(x, box.top(), box.right() - x + 1, box.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, words[i]);
    x += metrics.horizontalAdvance(words[i] + QLatin1Char(' '));
  }
}

}  // namespace zarnak

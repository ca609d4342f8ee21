/*
 * Paints and handles the program's own variants of some Qt widgets: a push button, a drop-down
 * list, a clickable picture, a straight line and a word-wrapped label. The button and the list
 * share a scheme: while their flat colour is invalid the Qt style draws them, and once a valid one
 * is set their face is filled with it. DrawFocusMark gives the button, the flat list and the
 * picture the same dotted mark. The label measures and paints through the same helpers, Wrap and
 * drawnFont, so lines() reports what appears.
 */
#include "platform/controls.h"

#include <qdrawutil.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

#include "platform/window_layout.h"

namespace zarnak {

void DrawFocusMark(QPainter& painter, const QRect& box, const QColor& colour) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(colour, 1, Qt::DotLine));
  // drawRect with a one-pixel pen covers one pixel more than the size it is given, so the box is
  // cut by one: for a box 20 wide the mark covers columns 0 to 19.
  painter.drawRect(box.adjusted(0, 0, -1, -1));
  painter.restore();
}

CommandButton::CommandButton(QWidget* parent) : QPushButton(parent) {
  // Inside a QDialog a push button is auto-default unless told otherwise, and Enter pressed
  // elsewhere in the dialog could then press it.
  setAutoDefault(false);
  setDefault(false);
}

// An invalid colour gives the drawing back to the style.
void CommandButton::SetFlatColour(const QColor& colour) {
  flat_ = colour;
  update();
}

void CommandButton::keyPressEvent(QKeyEvent* event) {
  // The base class answers Enter only for default or auto-default buttons, hence this branch.
  // Repeats are left out so that a held key clicks once.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    event->accept();
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

void CommandButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // Read before the flag is cleared below, since the mark is painted last.
  const bool focused = option.state.testFlag(QStyle::State_HasFocus);
  // The style's own focus mark is left out: some styles draw it in the highlight colour,
  // which vanishes on the program's coloured backgrounds.
  option.state.setFlag(QStyle::State_HasFocus, false);
  if (flat_.isValid()) {
    // Shaded from the button's own colour, as a raised button of that colour is drawn; sunken
    // while pressed. The inside is the colour itself, flat.
    const QPalette shades(flat_);
    const QBrush fill(flat_);
    const bool sunken = option.state & (QStyle::State_Sunken | QStyle::State_On);
    qDrawWinButton(&painter, rect(), shades, sunken, &fill);
    // Only the label: the whole CE_PushButton would paint the style's own face over the fill.
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
  } else {
    painter.drawControl(QStyle::CE_PushButton, option);
  }
  if (focused)
    DrawFocusMark(painter, rect().adjusted(3, 3, -3, -3), palette().color(QPalette::ButtonText));
}

void FlatComboBox::SetFlatColour(const QColor& colour) {
  flat_ = colour;
  update();
}

// The order matters: the style draws frame and arrow, the fill covers the face, and the focus mark
// and the text go on top of it.
void FlatComboBox::paintEvent(QPaintEvent* event) {
  if (!flat_.isValid()) {
    QComboBox::paintEvent(event);
    return;
  }
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  // The whole face inside the frame, flat up to the arrow's button, then the text on it.
  const QRect face =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  const QRect arrow =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
  // At least one pixel of frame survives, even in a style that reports a width of 0.
  const int frame = std::max(1, style()->pixelMetric(QStyle::PM_ComboBoxFrameWidth, &option, this));
  QRect inside = rect().adjusted(frame, frame, -frame, -frame);
  // Stops the fill short of the arrow: in a list 100 wide with a frame of 2 and the arrow at 80,
  // the right edge moves from 97 to 79.
  if (arrow.isValid() && arrow.left() > face.left()) inside.setRight(arrow.left() - 1);
  painter.fillRect(inside | face, flat_);
  if (hasFocus() && !isEditable()) DrawFocusMark(painter, face, palette().color(QPalette::Text));
  option.state.setFlag(QStyle::State_HasFocus, false);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// Draws the pixmap itself, unscaled and from the top left, whatever the label's alignment. The
// clip keeps a larger picture off the frame: of a picture 113 pixels wide, a box of 105 shows the
// first 105 columns.
void PictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect inside = contentsRect();
  painter.save();
  painter.setClipRect(inside);
  painter.drawPixmap(inside.topLeft(), pixmap());
  painter.restore();
  drawFrame(&painter);
  if (hasFocus()) {
    // Black dots on a white line: the mark shows on a picture of any colours (a dark logo
    // hides black dots alone).
    const QRect mark = inside.adjusted(1, 1, -1, -1);
    painter.save();
    painter.setPen(Qt::white);
    painter.setBrush(Qt::NoBrush);
    // The same one-pixel cut as in DrawFocusMark, so the black dots fall exactly on this white
    // line.
    painter.drawRect(mark.adjusted(0, 0, -1, -1));
    painter.restore();
    DrawFocusMark(painter, mark, Qt::black);
  }
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
  // Pressing another button while the left one is held clears the flag, so letting go of the left
  // one is then no click.
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs press and release of the left button, the release still over the picture;
  // dragging off it cancels. The flag is reset before the signal goes out, so slots find the state
  // settled.
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click) emit clicked();
}

LineShape::LineShape(QWidget* parent) : QWidget(parent) {
  // Mouse events pass through to whatever lies beneath the line.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

// The ends may come in either order. Each is converted on its own, so lines that share an end in
// twips meet on the same pixel. From (0, 0) to (1500, 0), at 15 twips a pixel, the widget is 101 x
// 1 pixels. Painting fills this whole box, so the line has to be level or upright.
void LineShape::SetLine(QPoint fromTwips, QPoint toTwips, const QColor& colour) {
  from_ = fromTwips;
  to_ = toTwips;
  colour_ = colour;
  const QPoint a(TwipsToPixels(from_.x()), TwipsToPixels(from_.y()));
  const QPoint b(TwipsToPixels(to_.x()), TwipsToPixels(to_.y()));
  // Both end points are drawn, as a line from a to b covers them.
  setGeometry(QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                    QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y()))));
  update();
}

void LineShape::Place(const char* name, QPoint fromTwips, QPoint toTwips, const QColor& colour) {
  setObjectName(QString::fromLatin1(name));
  SetLine(fromTwips, toTwips, colour);
}

void LineShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colour_);
}

WordWrapLabel::WordWrapLabel(QWidget* parent) : QLabel(parent) {}

// Greedy wrapping at blanks, with runs of blanks counted as one. If words of 40, 30 and 50 pixels
// with blanks of 5 go into a width of 100, the first two share a line (75) and the third starts
// another (130 would be too wide). Empty text gives no lines.
QStringList WordWrapLabel::Wrap(const QFont& font, int width) const {
  const QFontMetrics metrics(font);
  QStringList lines;
  QString line;
  for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    // A first word is taken even when it is too wide, which avoids an empty line before it;
    // drawnFont then sees that it does not fit.
    if (line.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
      line = longer;
    } else {
      lines << line;
      line = word;
    }
  }
  if (!line.isEmpty()) lines << line;
  return lines;
}

QFont WordWrapLabel::drawnFont() const {
  const QRect box = contentsRect();
  QFont drawn = font();
  // Down in quarter points to no less than two thirds of the size asked for.
  const double smallest = drawn.pointSizeF() * 2 / 3;
  // Each size is wrapped anew, because the breaks move with the font. From 9 points it tests 9,
  // 8.75 and so on to 6.25, then settles for 6 whether or not that fits. A font sized in pixels
  // has a point size of -1, so the loop is skipped and the font stays as it is.
  while (drawn.pointSizeF() - 0.25 >= smallest) {
    const QStringList wrapped = Wrap(drawn, box.width());
    const QFontMetrics metrics(drawn);
    bool fits = wrapped.size() * metrics.height() <= box.height();
    for (const QString& line : wrapped)
      fits = fits && metrics.horizontalAdvance(line) <= box.width();
    if (fits) break;
    drawn.setPointSizeF(drawn.pointSizeF() - 0.25);
  }
  return drawn;
}

QStringList WordWrapLabel::lines() const {
  return Wrap(drawnFont(), contentsRect().width());
}

// The font is worked out at each paint, so a new text, font or size needs no stored state. Only
// the horizontal alignment counts; lines run down from the top.
void WordWrapLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  const QFont drawn = drawnFont();
  const QFontMetrics metrics(drawn);
  const QRect box = contentsRect();
  painter.setFont(drawn);
  painter.setPen(palette().color(QPalette::WindowText));
  int y = box.top();
  for (const QString& line : Wrap(drawn, box.width())) {
    const QRect lineBox(box.left(), y, box.width(), metrics.height());
    painter.drawText(lineBox,
                     static_cast<int>(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop, line);
    y += metrics.height();
  }
}

}  // namespace zarnak

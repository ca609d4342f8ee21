// The small kinds of control the windows are made of, beyond Qt's own: a command button that
// also runs on Enter and may carry a flat colour of its own, a bordered picture box that reports
// a click, a straight line, and a label that wraps only between words.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QStringList>

class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QPainter;

namespace zarnak {

// A dotted rectangle in `colour` just inside `box`: the focus mark of every control that draws
// its own, the same under every style and plain on any background.
void DrawFocusMark(QPainter& painter, const QRect& box, const QColor& colour);

// A push button that runs when it has the focus and Enter or Space is pressed (Qt's own runs on
// Space only outside dialogs). It is never a default button. Its focus is marked by a dotted
// rectangle inside its border, which shows on any background under any style.
class CommandButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CommandButton(QWidget* parent = nullptr);

  // A background of its own, drawn flat (no gradient, whatever the style) inside a raised
  // border shaded from the same colour. An invalid colour gives the style's own button back.
  void SetFlatColour(const QColor& colour);
  QColor flatColour() const { return flat_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor flat_;
};

// A drop-down list whose face is drawn in a flat colour of its own under every style (the
// styles shade it from the button colour; Fusion draws a gradient). The frame and the arrow
// stay the style's. An editable list's field is its line edit, coloured by the palette.
class FlatComboBox : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;
  void SetFlatColour(const QColor& colour);
  QColor flatColour() const { return flat_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor flat_;
};

// A picture in a single-line border (or none), the box the size of the picture plus the
// border. A click (press and release of the left button over it) emits clicked(). When it has
// the focus a dotted rectangle marks it.
class PictureBox : public QLabel {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  // The picture from the top-left corner inside the border, cut at the border.
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

// A straight line one pixel wide between two points given in twips from the top-left corner of
// the window's client area. It takes no input and never the focus.
class LineShape : public QWidget {
  Q_OBJECT

 public:
  explicit LineShape(QWidget* parent = nullptr);

  void SetLine(QPoint fromTwips, QPoint toTwips, const QColor& colour = Qt::black);
  // The line of a window's table: `name`, its name in the table, as its object name, and its
  // two ends.
  void Place(const char* name, QPoint fromTwips, QPoint toTwips, const QColor& colour = Qt::black);
  QPoint fromTwips() const { return from_; }
  QPoint toTwips() const { return to_; }
  QColor colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPoint from_, to_;
  QColor colour_ = Qt::black;
};

// A label whose text wraps at blanks only, never inside a word (Qt's own wrapping also breaks
// after a hyphen, as in "USNO-SA1.0"). Where the face standing in for the label's font is so
// wide that the lines would not fit the box, the text is drawn a little smaller until they do.
class WordWrapLabel : public QLabel {
  Q_OBJECT

 public:
  explicit WordWrapLabel(QWidget* parent = nullptr);

  // The lines as drawn at the label's present size, and the font they are drawn in.
  QStringList lines() const;
  QFont drawnFont() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The lines of the text at `font` within `width` pixels, broken at blanks.
  QStringList Wrap(const QFont& font, int width) const;
};

}  // namespace zarnak

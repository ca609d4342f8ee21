// The small kinds of control the windows are made of, beyond Qt's own: a command button that
// also runs on Enter, a bordered picture box that reports a click, and a straight line.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPoint>
#include <QPushButton>

class QKeyEvent;
class QMouseEvent;
class QPaintEvent;

namespace zarnak {

// A push button that runs when it has the focus and Enter or Space is pressed (Qt's own runs on
// Space only outside dialogs). It is never a default button.
class CommandButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CommandButton(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A picture in a single-line border, the box the size of the picture plus the border. A click
// (press and release of the left button over it) emits clicked().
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
  QPoint fromTwips() const { return from_; }
  QPoint toTwips() const { return to_; }
  QColor colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPoint from_, to_;
  QColor colour_ = Qt::black;
};

}  // namespace zarnak

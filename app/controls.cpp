/*
 * Three small widgets that change how Qt's own handle keys, mouse and painting. CommandButton
 * turns Enter into a click, PictureBox pairs a press with a release to report one, and LineShape
 * is a widget whose whole area is the line. They share no state.
 */
#include "app/controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/window_layout.h"

namespace zarnak {

CommandButton::CommandButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setDefault(false);
}

void CommandButton::keyPressEvent(QKeyEvent* event) {
  // Auto-repeat goes to the base class, so holding Enter down clicks once here.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    event->accept();
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect inside = contentsRect();
  // The clip is undone before the frame is drawn, since the border lies outside contentsRect().
  painter.save();
  painter.setClipRect(inside);
  painter.drawPixmap(inside.topLeft(), pixmap());
  painter.restore();
  drawFrame(&painter);
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  // Cleared before the signal, so a slot that opens a message box leaves no press pending.
  pressed_ = false;
  event->accept();
  if (click) emit clicked();
}

LineShape::LineShape(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void LineShape::SetLine(QPoint fromTwips, QPoint toTwips, const QColor& colour) {
  from_ = fromTwips;
  to_ = toTwips;
  colour_ = colour;
  // With 15 twips to a pixel, {1800, 720} to {1800, 480} gives a = (120, 48) and b = (120, 32);
  // min and max put the corners in order, so the widget is 1 pixel wide and 17 high.
  const QPoint a(TwipsToPixels(from_.x()), TwipsToPixels(from_.y()));
  const QPoint b(TwipsToPixels(to_.x()), TwipsToPixels(to_.y()));
  // Both end points are drawn, as a line from a to b covers them.
  setGeometry(QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                    QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y()))));
  update();
}

void LineShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colour_);
}

}  // namespace zarnak

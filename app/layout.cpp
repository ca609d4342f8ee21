/*
 * Recolours one widget through a copy of its palette, leaving its other colour roles alone.
 */
#include "app/layout.h"

#include <QPalette>
#include <QWidget>

namespace zarnak {

void SetBackground(QWidget& widget, const QColor& colour) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, colour);
  palette.setColor(QPalette::Base, colour);
  widget.setPalette(palette);
  // Without this, a plain child widget such as a label leaves its Window colour unpainted.
  widget.setAutoFillBackground(true);
}

void SetTextColour(QWidget& widget, const QColor& colour) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  widget.setPalette(palette);
}

}  // namespace zarnak

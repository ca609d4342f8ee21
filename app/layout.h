// The windows are drawn up in twips (1/1440 inch) and fonts by their family name, as in the
// tables of their layout. This turns those tables into Qt geometry, fonts and colours, in one
// place, so each window's code reads like its table.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QWidget;

namespace zarnak {

// A control's box measured from the top-left corner of its window's client area, or a window's
// Left and Top on the screen with the size of its client area.
struct TwipsBox {
  int left, top, width, height;
};

// 15 twips make one device-independent pixel (96 dpi); Qt scales further on high-dpi screens.
inline constexpr int kTwipsPerPixel = 15;

// To the nearest pixel.
constexpr int PixelsOfTwips(int twips) {
  return (twips + (twips >= 0 ? kTwipsPerPixel / 2 : -(kTwipsPerPixel / 2))) / kTwipsPerPixel;
}
inline QRect PixelsOf(const TwipsBox& t) {
  return QRect(PixelsOfTwips(t.left), PixelsOfTwips(t.top), PixelsOfTwips(t.width),
               PixelsOfTwips(t.height));
}

// A font by its family. Where the family is missing, a face of nearly the same widths stands in
// ("MS Sans Serif" and "Arial": Arial, then Liberation Sans or Arimo, which share Arial's
// widths), so that captions fit their boxes; failing those, the system's sans face.
QFont FontOf(const QString& family, double points, bool bold, bool underline = false);

// The font of a control that names none: "MS Sans Serif" 8.25 point bold.
QFont DefaultDialogFont();

// The colour that fills a widget behind its contents (labels, windows, pictures).
void SetBackground(QWidget& widget, const QColor& colour);
// The colour of a label's text.
void SetTextColour(QWidget& widget, const QColor& colour);

}  // namespace zarnak

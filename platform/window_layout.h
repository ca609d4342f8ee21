// Window layouts as the program's windows are drawn up: positions and sizes in twips
// (1/1440 inch), fonts by their family name and colours, turned into Qt geometry, fonts and
// palettes in one place.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QWidget>
#include <initializer_list>

namespace zarnak {

// A window's Left and Top on the screen and the size of its client area, or a control's box
// measured from the top-left corner of its window's client area.
struct Twips {
  int left, top, width, height;
};

// 15 twips make one device-independent pixel (96 dpi); Qt scales further on high-dpi screens.
inline constexpr int kTwipsPerDevicePixel = 15;

// To the nearest pixel (1150 twips are 77 pixels).
constexpr int TwipsToPixels(int twips) {
  const int half = kTwipsPerDevicePixel / 2;
  return (twips + (twips >= 0 ? half : -half)) / kTwipsPerDevicePixel;
}

inline QRect Pixels(const Twips& t) {
  return QRect(TwipsToPixels(t.left), TwipsToPixels(t.top), TwipsToPixels(t.width),
               TwipsToPixels(t.height));
}

// Puts a control where its window's table says: `name`, the control's name in the table, as
// its object name, and `box` as its geometry.
inline void PlaceControl(QWidget& control, const char* name, const Twips& box) {
  control.setObjectName(QString::fromLatin1(name));
  control.setGeometry(Pixels(box));
}

// One row of a window's table of controls: the control, its name in the table, its box.
struct TableRow {
  QWidget& control;
  const char* name;
  Twips box;
};

inline void PlaceControls(std::initializer_list<TableRow> table) {
  for (const TableRow& row : table) PlaceControl(row.control, row.name, row.box);
}

// A font by its family. Where the family is missing, a face of nearly the same widths stands
// in for it (for "MS Sans Serif" and "Arial": Arial, then Liberation Sans or Arimo, which share
// Arial's widths), so that captions fit their boxes; failing those, the system's sans face.
inline QFont SansFont(const QString& family, double points, bool bold, bool underline = false,
                      bool italic = false) {
  QFont font(family);
  font.setFamilies({family, QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  font.setUnderline(underline);
  font.setItalic(italic);
  return font;
}

// The font of a control that names none: "MS Sans Serif" 8.25 point bold.
inline QFont DialogFont() {
  return SansFont(QStringLiteral("MS Sans Serif"), 8.25, true);
}

// The colour that fills a widget behind its contents (windows, labels, the list).
inline void SetBackground(QWidget& widget, const QColor& colour) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, colour);
  palette.setColor(QPalette::Base, colour);
  widget.setPalette(palette);
  widget.setAutoFillBackground(true);
}

// The colour of a control's text: a label's, or what is typed into a field.
inline void SetTextColour(QWidget& widget, const QColor& colour) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  widget.setPalette(palette);
}

}  // namespace zarnak

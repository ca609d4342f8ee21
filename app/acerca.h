// The about box: the program's name and version, a guide to the main window's buttons, notes
// on the magnitudes and the catalogue, the distribution notice and the disclaimer. Modeless;
// its one button hides it, and so does closing it through its frame. It carries the icon of
// the main window it belongs to.
#pragma once

#include <QLabel>
#include <QWidget>

#include "platform/controls.h"

class QCloseEvent;

namespace zarnak {

class Acerca : public QWidget {
  Q_OBJECT

 public:
  explicit Acerca(QWidget* parent = nullptr);

  // The controls, from top to bottom.
  QLabel Label1;           // the name and version
  CommandButton Command1;  // "Ok!"
  QLabel Label2;           // "Button's usage:"
  QLabel Label3;
  QLabel Label4;
  QLabel Label5;
  QLabel Label6;
  QLabel Label7;
  QLabel Label8;
  QLabel Label9;   // the magnitude note
  QLabel Label10;  // the catalogue note
  LineShape Line1;
  QLabel Label11;  // the distribution notice
  LineShape Line2;
  QLabel Label12;  // the disclaimer
  LineShape Line3;
  QLabel Label13;  // the display note

 public slots:
  void Command1_Click();  // hides the box

 protected:
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace zarnak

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

class AboutBox : public QWidget {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent = nullptr);

  // The controls, from top to bottom. Each carries the name of the box's table as its object
  // name, as the box does.
  QLabel nameAndVersion;
  CommandButton okButton;  // "Ok!"
  QLabel usageHeading;     // "Button's usage:", then a line for each button
  QLabel driveUsage;
  QLabel filtersUsage;
  QLabel readUsage;
  QLabel createUsage;
  QLabel clearUsage;
  QLabel exitUsage;
  QLabel magnitudeNote;  // what "BLUE", "RED" and "--.-" mean
  QLabel catalogNote;    // where to read about the catalogue
  LineShape noticeLine;  // a line over each of the three notes at the foot
  QLabel distributionNotice;
  LineShape disclaimerLine;
  QLabel disclaimer;
  LineShape displayNoteLine;
  QLabel displayNote;  // the video mode the program was made for

 public slots:
  void OkClicked();  // hides the box

 protected:
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace zarnak

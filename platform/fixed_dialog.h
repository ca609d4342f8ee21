// The program's dialogs: a fixed frame with a caption and a close box, placed and sized in
// twips, on a background colour of their own, with neither a default nor a cancel button.
// Escape does nothing (QDialog would close the dialog), and Enter finds no default button as
// long as the buttons are not made default or auto-default. Closing through the frame hides
// the dialog. The icon is the one of the window that owns the dialog.
#pragma once

#include <QColor>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPalette>
#include <QString>

#include "platform/window_layout.h"

namespace zarnak {

class FixedDialog : public QDialog {
 public:
  using QDialog::QDialog;

 protected:
  // Caption, place on the screen and client area (`window` in twips) and background.
  void SetFrame(const QString& title, const Twips& window, const QColor& background) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(title);
    const QRect place = Pixels(window);
    move(place.topLeft());
    setFixedSize(place.size());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, background);
    setPalette(colours);
    setAutoFillBackground(true);
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Cancel)) {
      event->accept();
      return;
    }
    QDialog::keyPressEvent(event);
  }
};

}  // namespace zarnak

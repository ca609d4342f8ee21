/*
 * Shows the program's about text in a window that Form1 creates on the first press of its About
 * button and keeps as a child. The constructor fills it in one pass: window, button, labels from a
 * table, lines, and last the focus. After that the object only reacts: Command1's click and the
 * frame's close both hide it, and Form1's next show() brings back the same window without
 * rebuilding it.
 */
#include "app/acerca.h"

#include <QCloseEvent>

#include "platform/window_layout.h"

namespace zarnak {

namespace {

// The window in twips: its Left and Top on the screen and the size of its client area.
constexpr Twips kAcerca{1815, 360, 5880, 6375};

const QColor kBackground(255, 255, 224);  // light yellow, the labels' too
const QColor kLabelText(0, 0, 128);       // navy
const QColor kLineColour(0, 0, 192);      // blue

QFont RegularFont() {
  return SansFont(QStringLiteral("MS Sans Serif"), 8.25, false);
}

}  // namespace

// Qt::Window makes this a top-level window even with a parent, so it is placed in screen
// coordinates, while the parent still owns it and deletes it. Later children lie above earlier
// ones, so the construction order, which follows the header, settles which label is on top where
// two boxes overlap.
Acerca::Acerca(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      Label1(this),
      Command1(this),
      Label2(this),
      Label3(this),
      Label4(this),
      Label5(this),
      Label6(this),
      Label7(this),
      Label8(this),
      Label9(this),
      Label10(this),
      Line1(this),
      Label11(this),
      Line2(this),
      Label12(this),
      Line3(this),
      Label13(this) {
  setWindowTitle(QStringLiteral("About..."));
  const QRect window = Pixels(kAcerca);
  move(window.topLeft());
  setFixedSize(window.size());
  SetBackground(*this, kBackground);
  setFont(DialogFont());

  Command1.setGeometry(Pixels({4680, 480, 975, 375}));
  Command1.setText(QStringLiteral("Ok!"));
  connect(&Command1, &QPushButton::clicked, this, &Acerca::Command1_Click);

  const QFont regular = RegularFont();
  // Neighbouring boxes may overlap a little: Label7 ends at 2295 + 255 = 2550 and Label8 starts at
  // 2520, so Label8, the later child, lies over the last 30 twips of Label7.
  const struct {
    QLabel& label;
    Twips box;
    const char* text;
    QFont font;
    Qt::Alignment alignment;
  } labels[] = {
      {Label1,
       {120, 120, 4935, 255},
       "Zarnak  (Version 1.0)",
       SansFont(QStringLiteral("MS Sans Serif"), 9.75, true, true),
       Qt::AlignLeft},
      {Label2,
       {120, 600, 2055, 255},
       "Button's usage:",
       SansFont(QStringLiteral("MS Sans Serif"), 8.25, true, true),
       Qt::AlignLeft},
      {Label3,
       {240, 960, 4815, 255},
       "- DRIVE: select catalog location.",
       DialogFont(),
       Qt::AlignLeft},
      {Label4,
       {240, 1200, 5535, 255},
       "- FILTERS: specificate the parameters of access in the catalog.",
       DialogFont(),
       Qt::AlignLeft},
      {Label5,
       {240, 1440, 5415, 375},
       "- READ CATALOG: search the stars that match the parameters specified in \"filters\".",
       DialogFont(),
       Qt::AlignLeft},
      {Label6,
       {240, 1875, 5055, 405},
       "- CREATE CATALOG: make an ASCII file with the data displayed in the list.",
       DialogFont(),
       Qt::AlignLeft},
      {Label7,
       {240, 2295, 5055, 255},
       "- CLEAR LIST: clean the list of data.",
       DialogFont(),
       Qt::AlignLeft},
      {Label8, {240, 2520, 5055, 255}, "- EXIT: quit the program.", DialogFont(), Qt::AlignLeft},
      {Label9,
       {120, 3000, 5655, 615},
       "The labels \"BLUE\" and \"RED\" refer to the respective magnitudes. Whenever they are "
       "unreliable, they are indicated \"--.-\".",
       DialogFont(),
       Qt::AlignLeft},
      {Label10,
       {120, 3720, 5535, 495},
       "More information about the catalog itself can be found in its distribution disk.",
       DialogFont(),
       Qt::AlignLeft},
      {Label11,
       {120, 4560, 5655, 735},
       "Zarnak is distributed free of charge. It was developed by the program's authors, who "
       "publish new versions together with its source: the project's README says where to "
       "find them.",
       regular,
       Qt::AlignHCenter},
      {Label12,
       {120, 5640, 5655, 400},
       "This software is supplied \"AS IS\" and without warranties as to performance or any "
       "other kind, either express or implied.",
       regular,
       Qt::AlignHCenter},
      {Label13,
       {120, 6120, 5655, 200},
       "- This program has been optimized for 16 bits video or better. -",
       regular,
       Qt::AlignHCenter},
  };
  for (const auto& [label, box, text, font, alignment] : labels) {
    label.setGeometry(Pixels(box));
    // Set before the text, so that QLabel does not guess at rich text and shows the characters as
    // written.
    label.setTextFormat(Qt::PlainText);
    label.setText(QString::fromLatin1(text));
    label.setFont(font);
    label.setAlignment(alignment | Qt::AlignTop);
    label.setWordWrap(true);
    SetBackground(label, kBackground);
    SetTextColour(label, kLabelText);
  }
  // Both ends have the same y, which gives a horizontal line; 4320 lies between the end of Label10
  // at 3720 + 495 = 4215 and the top of Label11 at 4560.
  Line1.SetLine({1320, 4320}, {4320, 4320}, kLineColour);
  Line2.SetLine({1320, 5520}, {4320, 5520}, kLineColour);
  Line3.SetLine({1800, 6090}, {3840, 6090}, kLineColour);
  // Asked for before the window is shown, this makes Command1 the control that has the focus once
  // the window becomes active.
  Command1.setFocus();
}

void Acerca::Command1_Click() {
  hide();
}

// WA_DeleteOnClose is not set here, so accepting the close leaves the object alive and the pointer
// Form1 holds stays valid.
void Acerca::closeEvent(QCloseEvent* event) {
  // Closing the box only hides it; it is kept for the next About.
  event->accept();
  hide();
}

}  // namespace zarnak

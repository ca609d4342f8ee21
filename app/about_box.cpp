/*
 * Builds a fixed-size window of labels, three separating lines and one button, and hides it when
 * the user is done. The constructor does nearly all the work: it sets up the window, places the
 * button, then runs one loop over a table that pairs each label with its box, text, font and
 * alignment. The button's click and the frame's close both end in hide(), so the object and its
 * controls survive and can be shown again.
 */
#include "app/about_box.h"

#include <QCloseEvent>

#include "platform/window_layout.h"

namespace zarnak {

namespace {

// The window in twips: its Left and Top on the screen and the size of its client area.
constexpr Twips kWindow{1815, 360, 5880, 6375};

const QColor kBackground(255, 255, 224);  // light yellow, the labels' too
const QColor kLabelText(0, 0, 128);       // navy
const QColor kLineColour(0, 0, 192);      // blue

// A function and not a constant, because Qt wants an application object before the first QFont,
// and a constant at this level would be built before main().
QFont RegularFont() {
  return SansFont(QStringLiteral("MS Sans Serif"), 8.25, false);
}

}  // namespace

// CustomizeWindowHint drops the default frame decorations, so the box asks for just the title,
// system menu and close button named here. The controls are members that also have this widget as
// parent: they are destroyed before the QWidget base and leave its child list as they go, so
// nothing is deleted twice.
AboutBox::AboutBox(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      nameAndVersion(this),
      okButton(this),
      usageHeading(this),
      driveUsage(this),
      filtersUsage(this),
      readUsage(this),
      createUsage(this),
      clearUsage(this),
      exitUsage(this),
      magnitudeNote(this),
      catalogNote(this),
      noticeLine(this),
      distributionNotice(this),
      disclaimerLine(this),
      disclaimer(this),
      displayNoteLine(this),
      displayNote(this) {
  setObjectName(QStringLiteral("Acerca"));
  setWindowTitle(QStringLiteral("About..."));
  const QRect window = Pixels(kWindow);
  // For a top-level window move() places the corner of the frame, while the size set next is that
  // of the area inside it.
  move(window.topLeft());
  setFixedSize(window.size());
  SetBackground(*this, kBackground);
  setFont(DialogFont());

  PlaceControl(okButton, "Command1", {4680, 480, 975, 375});
  okButton.setText(QStringLiteral("Ok!"));
  connect(&okButton, &QPushButton::clicked, this, &AboutBox::OkClicked);

  const QFont regular = RegularFont();
  // Each row holds a reference to its label, so the loop below changes the members themselves
  // although the table is const. A new label needs a row here as well as a member.
  const struct {
    QLabel& label;
    const char* name;
    Twips box;
    const char* text;
    QFont font;
    Qt::Alignment alignment;
  } labels[] = {
      {nameAndVersion,
       "Label1",
       {120, 120, 4935, 255},
       "Zarnak  (Version 1.0)",
       SansFont(QStringLiteral("MS Sans Serif"), 9.75, true, true),
       Qt::AlignLeft},
      {usageHeading,
       "Label2",
       {120, 600, 2055, 255},
       "Button's usage:",
       SansFont(QStringLiteral("MS Sans Serif"), 8.25, true, true),
       Qt::AlignLeft},
      {driveUsage,
       "Label3",
       {240, 960, 4815, 255},
       "- DRIVE: select catalog location.",
       DialogFont(),
       Qt::AlignLeft},
      {filtersUsage,
       "Label4",
       {240, 1200, 5535, 255},
       "- FILTERS: specificate the parameters of access in the catalog.",
       DialogFont(),
       Qt::AlignLeft},
      {readUsage,
       "Label5",
       {240, 1440, 5415, 375},
       "- READ CATALOG: search the stars that match the parameters specified in \"filters\".",
       DialogFont(),
       Qt::AlignLeft},
      {createUsage,
       "Label6",
       {240, 1875, 5055, 405},
       "- CREATE CATALOG: make an ASCII file with the data displayed in the list.",
       DialogFont(),
       Qt::AlignLeft},
      {clearUsage,
       "Label7",
       {240, 2295, 5055, 255},
       "- CLEAR LIST: clean the list of data.",
       DialogFont(),
       Qt::AlignLeft},
      {exitUsage,
       "Label8",
       {240, 2520, 5055, 255},
       "- EXIT: quit the program.",
       DialogFont(),
       Qt::AlignLeft},
      {magnitudeNote,
       "Label9",
       {120, 3000, 5655, 615},
       "The labels \"BLUE\" and \"RED\" refer to the respective magnitudes. Whenever they are "
       "unreliable, they are indicated \"--.-\".",
       DialogFont(),
       Qt::AlignLeft},
      {catalogNote,
       "Label10",
       {120, 3720, 5535, 495},
       "More information about the catalog itself can be found in its distribution disk.",
       DialogFont(),
       Qt::AlignLeft},
      {distributionNotice,
       "Label11",
       {120, 4560, 5655, 735},
       "Zarnak is distributed free of charge. It was developed by the program's authors, who "
       "publish new versions together with its source: the project's README says where to "
       "find them.",
       regular,
       Qt::AlignHCenter},
      {disclaimer,
       "Label12",
       {120, 5640, 5655, 400},
       "This software is supplied \"AS IS\" and without warranties as to performance or any "
       "other kind, either express or implied.",
       regular,
       Qt::AlignHCenter},
      {displayNote,
       "Label13",
       {120, 6120, 5655, 200},
       "- This program has been optimized for 16 bits video or better. -",
       regular,
       Qt::AlignHCenter},
  };
  for (const auto& [label, name, box, text, font, alignment] : labels) {
    PlaceControl(label, name, box);
    label.setTextFormat(Qt::PlainText);
    label.setText(QString::fromLatin1(text));
    label.setFont(font);
    // setAlignment() replaces the vertical part too, so the top is added to each row's horizontal
    // choice; text shorter than its box then starts at the upper edge.
    label.setAlignment(alignment | Qt::AlignTop);
    label.setWordWrap(true);
    SetBackground(label, kBackground);
    SetTextColour(label, kLabelText);
  }
  noticeLine.Place("Line1", {1320, 4320}, {4320, 4320}, kLineColour);
  disclaimerLine.Place("Line2", {1320, 5520}, {4320, 5520}, kLineColour);
  // The line at y 6090 fits between disclaimer, which ends at 5640 + 400 = 6040, and displayNote,
  // which starts at 6120. Moving or enlarging either label means checking this gap.
  displayNoteLine.Place("Line3", {1800, 6090}, {3840, 6090}, kLineColour);
  okButton.setFocus();
}

void AboutBox::OkClicked() {
  hide();
}

// Accepting the event lets close() succeed, so code that closes the open windows before quitting
// is not held up by this one.
void AboutBox::closeEvent(QCloseEvent* event) {
  // Closing the box only hides it; it is kept for the next About.
  event->accept();
  hide();
}

}  // namespace zarnak

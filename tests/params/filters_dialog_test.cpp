// The filters dialog driven as the user drives it: keystrokes into its fields, clicks on its
// buttons, Enter, Escape and the frame's close box, with the recording platform in place of
// the message box. Its layout is checked against its table, control by control.
#include "params/filters_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

#include "params/filters_diagram.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/fake_platform.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace zarnak::testing {
namespace {

// Sends key and mouse events to a dialog and reads the effects in three places: the fields' texts,
// the QueryWindow the dialog was given, and the messages FakePlatform records. A change to a field
// is checked at once and may be put back; "Ok!" stores the window even when it then reports an
// error and stays open; Cancel and the frame hide the dialog, store nothing and keep the edits.
// The fixture gives each test a new dialog, window and platform. Buttons are clicked only once the
// dialog is shown, through Open, a direct show or the event loop in RunModal.
const QColor kLightYellow(255, 255, 224);

// Compares value by value so that a failure names the one that differs. There is no tolerance,
// though -0.0 passes for 0. Failures are reported from these lines, which is why table-driven
// callers add a SCOPED_TRACE.
void ExpectQueryWindow(const QueryWindow& q, const QueryWindow& expected) {
  EXPECT_EQ(q.raLower, expected.raLower);
  EXPECT_EQ(q.raUpper, expected.raUpper);
  EXPECT_EQ(q.decLower, expected.decLower);
  EXPECT_EQ(q.decUpper, expected.decUpper);
  EXPECT_EQ(q.faintLimit, expected.faintLimit);
  EXPECT_EQ(q.brightLimit, expected.brightLimit);
}

// What the window holds before any "Ok!". The defaults differ from it, with a faint limit of 25
// for one, so finding these zeros shows that nothing was stored.
const QueryWindow kZeros{};
// Text10 starts at "2" and Text13 at "10", which gives 2 / 60 hours and 10 / 60 degrees for corner
// 2.
const QueryWindow kDefaults{0, 2.0 / 60, 0, 10.0 / 60, 25, -2};

// Within this namespace the fixture's name hides the dialog's, so the dialog class has to be
// written as zarnak::FiltersDialog.
class FiltersDialog : public ::testing::Test {
 protected:
  // Takes the number in the control's name, 1 to 14. This is neither the Tab order nor the place
  // on screen: 8 and 9 are the magnitudes, and 10 belongs to corner 2.
  QLineEdit& Field(int control) { return *dialog.fields()[control - 1]; }

  // Shows the dialog without a modal run, so the test goes on while it is open. A failed wait ends
  // this helper, not the test that called it.
  void Open() {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  }

  // Types `keys` one key at a time into the field, emptied first, and notes the field's text
  // after each key.
  std::vector<QString> TypeInto(int control, const QString& keys) {
    QLineEdit& field = Field(control);
    // An empty text reads as 0, which is within every field's range, so the field really stays
    // empty.
    field.clear();
    std::vector<QString> texts;
    for (const QChar key : keys) {
      // One key per call, because a put-back changes what the next key is added to.
      QTest::keyClicks(&field, QString(key));
      texts.push_back(field.text());
    }
    return texts;
  }

  // Replaces a field's text as a user does: select all, then type over it.
  void Retype(int control, const QString& keys) {
    // Selecting everything lets the first key replace the old text. Without it a 5 typed behind
    // "0" would leave "05".
    QLineEdit& field = Field(control);
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&field, keys);
    // The texts on the way are checked as well, so `keys` must not pass through an out-of-range
    // value; this assertion catches a put-back.
    ASSERT_EQ(field.text(), keys) << "Text" << control;
  }

  // Runs from Text1 to Text14, so index i belongs to Text(i + 1).
  QStringList Texts() {
    QStringList texts;
    for (QLineEdit* field : dialog.fields()) texts << field->text();
    return texts;
  }

  // The dialog works on this object and on the window below. Members are built in the order
  // declared and destroyed in reverse, so both must stand before the dialog to outlive it.
  FakePlatform platform;
  QueryWindow query;
  zarnak::FiltersDialog dialog{query, platform};
};

// --- Field checks -------------------------------------------------------------------------

TEST_F(FiltersDialog, EveryKeystrokeIsCheckedAndPutBackWhenOutOfRange) {
  struct Case {
    int control;
    QString keys;
    std::vector<QString> after;  // the field's text after each key
  };
  // "305" in Text1 shows the whole path: "3" is in range, "30" exceeds 24 and the entire text
  // becomes "0", then the 5 lands behind it and "05" reads as 5. In Text9 the lone "-" reads as 0
  // and stays, while "-3" is below -2 and turns into "-2.0".
  const std::vector<Case> cases = {
      {1, "30", {"3", "0"}},
      {1, "305", {"3", "0", "05"}},  // the caret stands after the put-back text
      {1, "24", {"2", "24"}},
      {9, "-3", {"-", "-2.0"}},
      {8, "30", {"3", "25.0"}},
      {8, "-2", {"-", "-2"}},
      {3, "59.99", {"5", "59", "59.", "59.9", "59.99"}},
      {3, "59.991", {"5", "59", "59.", "59.9", "59.99", "0.00"}},
      {14, "60", {"6", "0.00"}},
      {7, "25", {"2", "0"}},
      {4, "90", {"9", "90"}},
      {12, "91", {"9", "0"}},
      {2, "59", {"5", "59"}},
      {5, "60", {"6", "0"}},
      {10, "60", {"6", "0"}},  // put back to "0", not to its first text "2"
      {13, "75", {"7", "0"}},  // put back to "0", not to its first text "10"
      {4, "-5", {"-", "0"}},
      {2, "12abc", {"1", "12", "12a", "12ab", "12abc"}},
      {6, " 7", {" ", " 7"}},
      {11, "x", {"x"}},
  };
  for (const Case& c : cases) {
    // The lists must match in length too, one text for each key.
    EXPECT_EQ(TypeInto(c.control, c.keys), c.after)
        << "Text" << c.control << " " << c.keys.toStdString();
  }
}

// Here the whole text arrives in one change, without the steps in between that typing goes
// through.
TEST_F(FiltersDialog, PastedAndProgramTextsAreCheckedToo) {
  struct Case {
    int control;
    QString text;
    QString after;
  };
  // As a whole number this reads as infinity and is put back. Behind "0." it rounds to 1, so
  // Text11 keeps all 5002 characters; a shorter length limit on the field would break that case.
  const QString thousands(5000, QLatin1Char('9'));
  const std::vector<Case> cases = {
      {1, "1000", "0"},        {8, thousands, "25.0"}, {9, "-" + thousands, "-2.0"},
      {8, "12.5", "12.5"},     {13, "59.5 x", "0"},    {11, "0." + thousands, "0." + thousands},
      {3, "  42 s", "  42 s"},
  };
  for (const Case& c : cases) {
    QLineEdit& field = Field(c.control);
    // A paste goes in at the caret, so text left from the previous case would mix with it.
    field.clear();
    QApplication::clipboard()->setText(c.text);
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.text(), c.after) << "pasted into Text" << c.control;

    // setText emits textChanged but not textEdited, so a check tied only to the user's edits would
    // miss this change.
    field.setText(c.text);
    EXPECT_EQ(field.text(), c.after) << "set by the program in Text" << c.control;
  }
}

TEST_F(FiltersDialog, EachFieldPutsBackOnlyItsOwnText) {
  // 1000 is above the highest value of all fourteen fields, the largest being 90, so each round
  // must end in a put-back.
  for (int control = 1; control <= 14; ++control) {
    // Taken anew in each round because earlier put-backs remain: after round 10 Text10 shows "0"
    // and no longer "2".
    const QStringList before = Texts();
    Field(control).setText("1000");
    const QStringList after = Texts();
    for (int other = 1; other <= 14; ++other) {
      if (other != control) {
        EXPECT_EQ(after[other - 1], before[other - 1]) << "Text" << other;
      }
    }
    EXPECT_EQ(after[control - 1], QString::fromUtf8(kFieldRules[control - 1].putBackText.data(),
                                                    kFieldRules[control - 1].putBackText.size()));
  }
}

// --- Ok!, Cancel and the frame -------------------------------------------------------------

TEST_F(FiltersDialog, OkOnTheDefaultsStoresThemAndHides) {
  Open();
  // Opening must store nothing, so that the values found at the end can only come from the click.
  ExpectQueryWindow(query, kZeros);
  QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(platform.messages.empty());
  ExpectQueryWindow(query, kDefaults);
}

// Corner 1 has 0 in its degrees field, so the south box alone carries the sign: -(0 + 30 / 60) =
// -0.5.
TEST_F(FiltersDialog, OkWithSouthCornersAndTypedValues) {
  Open();
  Retype(1, "5");
  Retype(2, "30");
  Retype(5, "30");
  QTest::keyClick(&dialog.south1, Qt::Key_Space);
  Retype(7, "6");
  Retype(10, "15");
  Retype(11, "30.5");
  // Text13 starts at "10", which would otherwise add 10 / 60 degrees to corner 2.
  Retype(13, "0");
  Retype(14, "59.99");
  QTest::keyClick(&dialog.south2, Qt::Key_Space);
  QTest::keyClick(&dialog.south2, Qt::Key_Space);  // and off again
  Retype(8, "17.5");
  Retype(9, "3");
  // Makes sure the Space keys reached the boxes, so that a wrong sign further down is not blamed
  // on the sum.
  ASSERT_TRUE(dialog.south1.isChecked());
  ASSERT_FALSE(dialog.south2.isChecked());
  QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(platform.messages.empty());
  ExpectQueryWindow(query,
                    {5 + 30.0 / 60, 6 + 15.0 / 60 + 30.5 / 3600, -0.5, 59.99 / 3600, 17.5, 3});
}

// Being rejected does not undo the storing: the window holds the refused values while the message
// is up and still holds them after Cancel. What tells the two outcomes apart is the message and
// the dialog staying open.
TEST_F(FiltersDialog, RejectedOkReportsStaysOpenAndLeavesItsValues) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, QString>> fields;
    bool south1;
    QueryWindow stored;
  };
  // The cases fail for different reasons: a faint limit of 10 below the bright limit of 12, 24 + 1
  // / 60 hours beyond 24, and 90 + 0.01 / 3600 degrees beyond 90. In the last one the south box
  // turns corner 1's sum of 0 into -0.0, which compares equal to 0.
  const std::vector<Case> cases = {
      {"maximum below minimum", {{8, "10"}, {9, "12"}}, false, {0, 2.0 / 60, 0, 10.0 / 60, 10, 12}},
      {"corner 1 at 24 h 1 m",
       {{1, "24"}, {2, "1"}},
       false,
       {24 + 1.0 / 60, 2.0 / 60, 0, 10.0 / 60, 25, -2}},
      {"corner 2 at 90 deg 0.01\"",
       {{12, "90"}, {13, "0"}, {14, "0.01"}},
       true,
       {0, 2.0 / 60, -0.0, 90 + 0.01 / 3600, 25, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These three hide the fixture's members, so a case starts from the first texts, a zero window
    // and no messages. The count of one message below depends on that.
    FakePlatform platform;
    QueryWindow query;
    zarnak::FiltersDialog dialog(query, platform);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Repeated here because Retype types into the fixture's dialog, not into this one.
    for (const auto& [control, text] : c.fields) {
      QLineEdit& field = *dialog.fields()[control - 1];
      QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(&field, text);
    }
    if (c.south1) QTest::keyClick(&dialog.south1, Qt::Key_Space);
    QStringList before;
    for (QLineEdit* field : dialog.fields()) before << field->text();

    bool openDuringBox = false;
    // Looks at the dialog while the message is being shown. A check after the click could not tell
    // a dialog that stayed open from one that was hidden and shown again.
    platform.onMessage = [&](const FakePlatform::Message&) { openDuringBox = dialog.isVisible(); };
    QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
    // Must stop the test on failure, since the next lines read messages[0].
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].icon, MessageIcon::Stop);
    EXPECT_EQ(platform.messages[0].text, "The input values are unacceptables.");
    EXPECT_EQ(platform.messages[0].title, "Error!");
    EXPECT_TRUE(openDuringBox);
    EXPECT_TRUE(dialog.isVisible());
    QStringList after;
    for (QLineEdit* field : dialog.fields()) after << field->text();
    EXPECT_EQ(after, before);
    EXPECT_EQ(dialog.south1.isChecked(), c.south1);
    ExpectQueryWindow(query, c.stored);

    // The rejected values stay in force after Cancel.
    QTest::mouseClick(&dialog.cancelButton, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    ExpectQueryWindow(query, c.stored);
    EXPECT_EQ(platform.messages.size(), 1u);
  }
}

TEST_F(FiltersDialog, CancelKeepsTheWindowAndTheEditsReappear) {
  Open();
  Retype(1, "7");
  Retype(7, "8");
  Retype(8, "12.5");
  Retype(13, "0");
  QTest::keyClick(&dialog.south2, Qt::Key_Space);
  QTest::mouseClick(&dialog.cancelButton, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  ExpectQueryWindow(query, kZeros);

  // Shows the same object again, and showing it must not reset the fields or the boxes.
  Open();
  EXPECT_EQ(Texts(), QStringList({"7", "0", "0.00", "0", "0", "0.00", "8", "12.5", "-2.0", "2",
                                  "0.00", "0", "0", "0.00"}));
  EXPECT_TRUE(dialog.south2.isChecked());
  EXPECT_FALSE(dialog.south1.isChecked());
  // And "Ok!" then uses them: corner 2 on the equator, south box or not.
  const QueryWindow edited{7, 8 + 2.0 / 60, 0, -0.0, 12.5, -2};
  // Text10 was not retyped, so its 2 minutes remain and corner 2 lies at 8 + 2 / 60 hours.
  QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(platform.messages.empty());
  ExpectQueryWindow(query, edited);
  // The next "Cancel" changes nothing of it.
  Open();
  Retype(1, "0");
  QTest::mouseClick(&dialog.cancelButton, Qt::LeftButton);
  ExpectQueryWindow(query, edited);
}

// The dialog runs modally, as the main window opens it; `whileOpen` runs inside its event
// loop and must close it. Returns false when the dialog had to be closed here.
bool RunModal(zarnak::FiltersDialog& dialog, const std::function<void()>& whileOpen) {
  bool closedByTest = true;
  // Queued before exec because exec does not return until the dialog closes; the callback then
  // runs inside its event loop. The captured references stay valid, as this function is still
  // waiting in exec at that time.
  QTimer::singleShot(0, &dialog, [&] {
    whileOpen();
    closedByTest = !dialog.isVisible();
    // Without this a test that leaves the dialog open would hang in exec instead of failing.
    if (!closedByTest) dialog.done(QDialog::Rejected);
  });
  dialog.exec();
  return closedByTest;
}

// QDialog by itself lets Enter press a default button and Escape reject the dialog, so both have
// to be stopped. The keypad's Enter is a key code of its own and is tried separately.
TEST_F(FiltersDialog, EnterAndEscapeDoNothingOutsideTheButtons) {
  bool openAfterKeys = false;
  const bool closed = RunModal(dialog, [&] {
    EXPECT_TRUE(dialog.isModal());
    for (QLineEdit* field : dialog.fields()) {
      QTest::keyClick(field, Qt::Key_Return);
      QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
      QTest::keyClick(field, Qt::Key_Escape);
    }
    // Keys that a child does not use travel up to its parent, so the dialog must ignore them both
    // when they come through a child and when they are sent to it directly.
    for (QWidget* control : std::initializer_list<QWidget*>{&dialog.south1, &dialog.south2,
                                                            &dialog.diagram, &dialog}) {
      QTest::keyClick(control, Qt::Key_Return);
      QTest::keyClick(control, Qt::Key_Escape);
    }
    // Only Escape is sent here, because Enter on a button is meant to press it and would close the
    // dialog.
    for (QWidget* button : std::initializer_list<QWidget*>{&dialog.okButton, &dialog.cancelButton})
      QTest::keyClick(button, Qt::Key_Escape);
    // Has to be noted before the Cancel click, which hides the dialog in any case.
    openAfterKeys = dialog.isVisible();
    QTest::mouseClick(&dialog.cancelButton, Qt::LeftButton);
  });
  EXPECT_TRUE(openAfterKeys);
  EXPECT_TRUE(closed);
  // Had Enter run "Ok!", the defaults would be stored.
  ExpectQueryWindow(query, kZeros);
  EXPECT_TRUE(platform.messages.empty());
  // A default button would answer to Enter pressed in a field.
  EXPECT_FALSE(dialog.okButton.isDefault());
  EXPECT_FALSE(dialog.cancelButton.isDefault());
}

// Enter on a focused button presses it, as a click does: "Ok!" stores the window and hides
// the dialog, "Cancel" hides it and stores nothing.
TEST_F(FiltersDialog, EnterOnAFocusedButtonPressesIt) {
  const struct {
    const char* name;
    QPushButton* button;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QueryWindow stored;
  } cases[] = {
      {"Ok! Return", &dialog.okButton, Qt::Key_Return, {}, kDefaults},
      {"Ok! keypad Enter", &dialog.okButton, Qt::Key_Enter, Qt::KeypadModifier, kDefaults},
      {"Cancel Return", &dialog.cancelButton, Qt::Key_Return, {}, kZeros},
      {"Cancel keypad Enter", &dialog.cancelButton, Qt::Key_Enter, Qt::KeypadModifier, kZeros},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one dialog and one window. Without the reset, the defaults stored by the
    // "Ok!" cases would still be there when the Cancel cases expect zeros.
    query = kZeros;
    const bool closed = RunModal(dialog, [&] {
      // Done inside the modal run, when the dialog is up and the focus can settle on the button.
      c.button->setFocus();
      QTest::keyClick(c.button, c.key, c.modifiers);
    });
    EXPECT_TRUE(closed);
    ExpectQueryWindow(query, c.stored);
  }
  EXPECT_TRUE(platform.messages.empty());
}

// Runs the same dialog three times, so hiding it has to end exec cleanly and leave it fit to be
// run again.
TEST_F(FiltersDialog, ModalOkAndCancelEndTheModalRun) {
  EXPECT_TRUE(RunModal(dialog, [&] { QTest::mouseClick(&dialog.okButton, Qt::LeftButton); }));
  ExpectQueryWindow(query, kDefaults);
  EXPECT_TRUE(RunModal(dialog, [&] { QTest::mouseClick(&dialog.cancelButton, Qt::LeftButton); }));
  // A rejected "Ok!" keeps the modal run going until Cancel.
  bool openAfterReject = false;
  // A maximum of 1 below a minimum of 2 is refused. Both values are stored all the same, and the
  // Cancel that ends the run leaves them in the window.
  EXPECT_TRUE(RunModal(dialog, [&] {
    Retype(8, "1");
    Retype(9, "2");
    QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
    openAfterReject = dialog.isVisible();
    QTest::mouseClick(&dialog.cancelButton, Qt::LeftButton);
  }));
  EXPECT_TRUE(openAfterReject);
  EXPECT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(query.faintLimit, 1);
  EXPECT_EQ(query.brightLimit, 2);
}

TEST_F(FiltersDialog, ClosingThroughTheFrameHidesLikeCancel) {
  const bool closed = RunModal(dialog, [&] {
    Retype(2, "45");
    QTest::keyClick(&dialog.south1, Qt::Key_Space);
    // Closes the native window, so the dialog gets its close event from the window side and not
    // from a direct call on the widget. The handle exists only once the dialog has been shown,
    // which the modal run sees to.
    dialog.windowHandle()->close();  // as the frame's close box does
  });
  EXPECT_TRUE(closed);
  EXPECT_FALSE(dialog.isVisible());
  ExpectQueryWindow(query, kZeros);
  EXPECT_TRUE(platform.messages.empty());

  Open();
  EXPECT_EQ(dialog.ra1Minutes.text(), "45");
  EXPECT_TRUE(dialog.south1.isChecked());
}

// --- The window as laid out ----------------------------------------------------------------

TEST_F(FiltersDialog, WindowFrameTitlePlaceAndBackground) {
  // Never shown; it only serves as parent and as the source of the icon. The dialog must remain a
  // window of its own despite having a parent.
  QWidget owner;
  QPixmap iconPicture(32, 32);
  iconPicture.fill(Qt::darkCyan);
  const QIcon icon(iconPicture);
  owner.setWindowIcon(icon);
  zarnak::FiltersDialog owned(query, platform, &owner);
  owned.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owned));

  EXPECT_EQ(owned.windowTitle(), "Filters");
  EXPECT_TRUE(owned.isWindow());
  EXPECT_EQ(owned.parentWidget(), &owner);
  // Left 2205, Top 2025, client area 5775 x 3345 twips.
  EXPECT_EQ(owned.pos(), QPoint(147, 135));
  // 5775 / 15 = 385 and 3345 / 15 = 223. Equal minimum and maximum sizes are what keep the user
  // from resizing it.
  EXPECT_EQ(owned.size(), QSize(385, 223));
  EXPECT_EQ(owned.minimumSize(), QSize(385, 223));
  EXPECT_EQ(owned.maximumSize(), QSize(385, 223));
  EXPECT_TRUE(owned.windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint));
  EXPECT_FALSE(owned.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(owned.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
  EXPECT_EQ(owned.palette().color(QPalette::Window), kLightYellow);
  EXPECT_TRUE(owned.autoFillBackground());
  // Equal keys mean the very same icon, so the dialog shows its owner's and not a similar one.
  EXPECT_EQ(owned.windowIcon().cacheKey(), icon.cacheKey());
}

// Selects the checks in the switch further down. The casts there are unchecked, so a row's kind
// must match the class of its control.
enum class Kind { Heading, Unit, Field, Check, Button, Picture };

struct LaidOut {
  const char* name;
  QWidget* control;
  Kind kind;
  QString text;
  int left, top, width, height;  // twips
};

// 15 twips to the pixel, to the nearest pixel.
int Px(int twips) {
  // Adding 7 before the whole-number division rounds to the nearest pixel: 1150 gives 1157 / 15 =
  // 77, where plain division would give 76. The divisor is odd, so there are no ties. Holds for
  // values from 0 up. In the table only the picture's height is not a whole number of pixels.
  return (twips + 7) / 15;
}

TEST_F(FiltersDialog, EveryControlAsItsTableSays) {
  zarnak::FiltersDialog& d = dialog;
  const QString q = "\"";
  const std::vector<LaidOut> table = {
      {"Label1", &d.rectangleLabel, Kind::Heading, "Coordinates of the rectangle:", 360, 120, 2535,
       255},
      {"Picture1", &d.diagram, Kind::Picture, "", 4080, 120, 1575, 1150},
      {"Text1", &d.ra1Hours, Kind::Field, "0", 960, 480, 495, 375},
      {"Label4", &d.ra1HoursUnit, Kind::Unit, "h", 1440, 480, 255, 255},
      {"Text2", &d.ra1Minutes, Kind::Field, "0", 1680, 480, 495, 375},
      {"Label5", &d.ra1MinutesUnit, Kind::Unit, "m", 2160, 480, 255, 255},
      {"Text3", &d.ra1Seconds, Kind::Field, "0.00", 2400, 480, 735, 375},
      {"Label8", &d.ra1SecondsUnit, Kind::Unit, "s", 3120, 480, 135, 255},
      {"Label2", &d.ra1Label, Kind::Heading, "R.A.(1):", 120, 600, 735, 255},
      {"Text4", &d.dec1Degrees, Kind::Field, "0", 960, 960, 495, 375},
      {"Label6", &d.dec1DegreesUnit, Kind::Unit, "g", 1440, 960, 255, 255},
      {"Text5", &d.dec1Arcminutes, Kind::Field, "0", 1680, 960, 495, 375},
      {"Label7", &d.dec1ArcminutesUnit, Kind::Unit, "'", 2280, 960, 255, 255},
      {"Text6", &d.dec1Arcseconds, Kind::Field, "0.00", 2400, 960, 735, 375},
      {"Label9", &d.dec1ArcsecondsUnit, Kind::Unit, q, 3240, 960, 135, 255},
      {"Check1", &d.south1, Kind::Check, "South", 3360, 960, 735, 375},
      {"Label3", &d.dec1Label, Kind::Heading, "DEC.(1):", 120, 1080, 735, 255},
      {"Text7", &d.ra2Hours, Kind::Field, "0", 960, 1560, 495, 405},
      {"Label14", &d.ra2HoursUnit, Kind::Unit, "h", 1440, 1560, 255, 255},
      {"Text10", &d.ra2Minutes, Kind::Field, "2", 1680, 1560, 495, 405},
      {"Label15", &d.ra2MinutesUnit, Kind::Unit, "m", 2160, 1560, 255, 255},
      {"Text11", &d.ra2Seconds, Kind::Field, "0.00", 2400, 1560, 735, 405},
      {"Label16", &d.ra2SecondsUnit, Kind::Unit, "s", 3120, 1560, 255, 255},
      {"Command1", &d.okButton, Kind::Button, "Ok!", 4800, 1560, 735, 375},
      {"Label10", &d.ra2Label, Kind::Heading, "R.A.(2):", 120, 1680, 735, 255},
      {"Text12", &d.dec2Degrees, Kind::Field, "0", 960, 2040, 495, 405},
      {"Label17", &d.dec2DegreesUnit, Kind::Unit, "g", 1440, 2040, 135, 255},
      {"Text13", &d.dec2Arcminutes, Kind::Field, "10", 1680, 2040, 495, 405},
      {"Label18", &d.dec2ArcminutesUnit, Kind::Unit, "'", 2280, 2040, 135, 255},
      {"Text14", &d.dec2Arcseconds, Kind::Field, "0.00", 2400, 2040, 735, 405},
      {"Label19", &d.dec2ArcsecondsUnit, Kind::Unit, q, 3240, 2040, 135, 255},
      {"Check2", &d.south2, Kind::Check, "South", 3360, 2040, 735, 375},
      {"Command2", &d.cancelButton, Kind::Button, "Cancel", 4680, 2040, 855, 375},
      {"Label11", &d.dec2Label, Kind::Heading, "DEC.(2):", 120, 2160, 735, 255},
      {"Label12", &d.maximumMagnitudeLabel, Kind::Heading, "Maximum Magnitude:", 120, 2760, 975,
       495},
      {"Text8", &d.maximumMagnitude, Kind::Field, "25.0", 1200, 2760, 855, 375},
      {"Label13", &d.minimumMagnitudeLabel, Kind::Heading, "Minimum Magnitude:", 2640, 2760, 975,
       495},
      {"Text9", &d.minimumMagnitude, Kind::Field, "-2.0", 3840, 2760, 855, 405},
  };
  // A control added to the dialog without a row in the table fails here, so none escapes the
  // checks below.
  ASSERT_EQ(d.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(),
            qsizetype(table.size()));
  EXPECT_EQ(d.objectName(), "filt");
  // The application's own palette, for the colours that the dialog must leave as they are.
  const QPalette normal = QApplication::palette();
  for (const LaidOut& row : table) {
    SCOPED_TRACE(row.name);
    QWidget& w = *row.control;
    EXPECT_EQ(w.objectName(), row.name);
    EXPECT_EQ(w.parentWidget(), &d);
    // Position and size are rounded separately; the right and bottom edges follow from them.
    EXPECT_EQ(w.geometry(), QRect(Px(row.left), Px(row.top), Px(row.width), Px(row.height)));
    EXPECT_TRUE(d.rect().contains(w.geometry()));
    // Read through Qt's property system, so one line serves labels, fields, boxes and buttons
    // alike. A label that holds a pixmap has an empty text.
    EXPECT_EQ(w.property("text").toString(), row.text);

    const QFont font = w.font();
    if (row.kind != Kind::Picture) {
      // QFont gives back the family asked for, not the one found for it, so this also holds where
      // the font is not installed.
      EXPECT_EQ(font.family(), "MS Sans Serif");
    }
    switch (row.kind) {
      case Kind::Heading:
      case Kind::Unit: {
        const bool heading = row.kind == Kind::Heading;
        EXPECT_EQ(font.pointSizeF(), heading ? 8.25 : 9.75);
        EXPECT_EQ(font.bold(), heading);
        EXPECT_EQ(font.underline(), heading);
        const auto& label = static_cast<QLabel&>(w);
        // The two magnitude headings need the wrapping: they are only 65 pixels wide but 33 high.
        EXPECT_TRUE(label.wordWrap());
        EXPECT_EQ(label.alignment(), Qt::AlignLeft | Qt::AlignTop);
        EXPECT_EQ(w.palette().color(QPalette::Window), kLightYellow);
        EXPECT_EQ(w.palette().color(QPalette::WindowText), normal.color(QPalette::WindowText));
        // Holds for the headings and units only. The diagram is a label as well, yet it is a stop
        // in the Tab order.
        EXPECT_EQ(w.focusPolicy(), Qt::NoFocus);
        break;
      }
      case Kind::Field:
        EXPECT_EQ(font.pointSizeF(), 9.75);
        EXPECT_FALSE(font.bold());
        EXPECT_FALSE(font.underline());
        EXPECT_EQ(w.palette().color(QPalette::Text), QColor(0, 0, 192));
        EXPECT_EQ(w.palette().color(QPalette::Base), normal.color(QPalette::Base));
        break;
      case Kind::Check:
        EXPECT_EQ(font.pointSizeF(), 8.25);
        EXPECT_TRUE(font.bold());
        EXPECT_FALSE(static_cast<QCheckBox&>(w).isChecked());
        EXPECT_EQ(w.palette().color(QPalette::Window), kLightYellow);
        break;
      case Kind::Button: {
        EXPECT_EQ(font.pointSizeF(), 8.25);
        EXPECT_TRUE(font.bold());
        const auto& button = static_cast<QPushButton&>(w);
        EXPECT_FALSE(button.isDefault());
        // Push buttons in a QDialog are auto-default unless told otherwise, and such a button
        // becomes the default one when it gets the focus.
        EXPECT_FALSE(button.autoDefault());
        break;
      }
      case Kind::Picture: {
        // A pixmap may be kept in the screen's format, and images of different formats can compare
        // as unequal, so it is brought back to the diagram's 24-bit format first.
        const QImage shown =
            static_cast<QLabel&>(w).pixmap().toImage().convertToFormat(QImage::Format_RGB888);
        EXPECT_EQ(shown, FiltersDiagram());
        EXPECT_EQ(static_cast<QLabel&>(w).alignment(), Qt::AlignLeft | Qt::AlignTop);
        // Scaling would squeeze the picture into the box. Left alone at the top left, whatever is
        // wider than the box's 105 pixels is cut off at the right.
        EXPECT_FALSE(static_cast<QLabel&>(w).hasScaledContents());
        break;
      }
    }
  }
}

TEST_F(FiltersDialog, FocusStartsOnText1AndTabFollowsTheOrder) {
  Open();
  dialog.activateWindow();
  // The application has no focus widget until one of its windows is active, so the checks below
  // must wait for this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  EXPECT_EQ(QApplication::focusWidget(), &dialog.ra1Hours);

  // Differs from the control numbers: Text10 follows Text7, and the magnitudes come after the
  // second south box. The list starts at the second stop and ends at the first, so it also proves
  // that Tab wraps around.
  const std::vector<QWidget*> order = {
      &dialog.ra1Minutes,     &dialog.ra1Seconds,       &dialog.dec1Degrees,
      &dialog.dec1Arcminutes, &dialog.dec1Arcseconds,   &dialog.south1,
      &dialog.ra2Hours,       &dialog.ra2Minutes,       &dialog.ra2Seconds,
      &dialog.dec2Degrees,    &dialog.dec2Arcminutes,   &dialog.dec2Arcseconds,
      &dialog.south2,         &dialog.maximumMagnitude, &dialog.minimumMagnitude,
      &dialog.okButton,       &dialog.cancelButton,     &dialog.diagram,
      &dialog.ra1Hours};
  for (QWidget* next : order) {
    // The key goes to whichever widget has the focus, so one wrong step shifts the steps after it;
    // read the first failure first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
}

TEST_F(FiltersDialog, ScreenshotForAPersonToLookAt) {
  Open();
  // Holds the client area without the frame. The size below assumes one image pixel per layout
  // pixel, a scale factor of 1.
  const QImage shot = dialog.grab().toImage();
  EXPECT_EQ(shot.size(), QSize(385, 223));
  // The folder must exist, since save does not create it.
  EXPECT_TRUE(shot.save(ZARNAK_SCREENSHOT_DIR "/filters_dialog.png"));
  // The diagram sits unscaled at the picture box's top-left corner, cut at the box's edges.
  const QImage diagram = FiltersDiagram();
  // The box starts at 4080 / 15 = 272 and 120 / 15 = 8. With 105 x 77 pixels, (104, 76) is its
  // last visible one.
  for (const QPoint p : {QPoint(0, 0), QPoint(30, 20), QPoint(52, 30), QPoint(104, 76)})
    EXPECT_EQ(shot.pixelColor(QPoint(272, 8) + p), diagram.pixelColor(p)) << p.x() << "," << p.y();
  // No control reaches this corner, so it shows the bare background.
  EXPECT_EQ(shot.pixelColor(2, 2), kLightYellow);
}

// --- A search with the dialog's rectangle --------------------------------------------------

TEST_F(FiltersDialog, ASearchAfterOkUsesTheDialogsRectangle) {
  TempDir catalog;
  // Corner 1: 1 h 0 m 0 s, 1 deg south; corner 2: 1 h 30 m 0 s, 0 deg 30' north;
  // magnitudes 5 to 15. The rectangle touches zones 825 and 900.
  const std::vector<ZoneRecord> south = {
      Star(RaOfHours(1.25), SpdOfDec(-0.5), 120, 110),   // inside
      Star(RaOfHours(1.2), SpdOfDec(-1.5), 120, 110),    // too far south
      Star(RaOfHours(0.9), SpdOfDec(-0.5), 120, 110),    // before corner 1
      Star(RaOfHours(1.3), SpdOfDec(-0.25), 160, 155),   // both fainter than 15
      Star(RaOfHours(1.35), SpdOfDec(-0.75), 160, 140),  // only blue fainter: listed
  };
  // Star's last two numbers are tenths of a magnitude, blue first. One of them within the limits
  // is enough: 160 and 140 pass a faint limit of 15, while 40 and 30 are both brighter than 5 and
  // drop out.
  const std::vector<ZoneRecord> north = {
      Star(RaOfHours(1.1), SpdOfDec(0.25), 140, 130),  // inside
      Star(RaOfHours(1.6), SpdOfDec(0.1), 140, 130),   // after corner 2
      Star(RaOfHours(1.2), SpdOfDec(0.75), 140, 130),  // too far north
      Star(RaOfHours(1.4), SpdOfDec(0.3), 40, 30),     // both brighter than 5
  };
  WriteZone(catalog, 825, south);
  WriteZone(catalog, 900, north);

  Open();
  Retype(1, "1");
  Retype(4, "1");
  QTest::keyClick(&dialog.south1, Qt::Key_Space);
  Retype(7, "1");
  Retype(10, "30");
  Retype(13, "30");
  Retype(8, "15");
  Retype(9, "5");
  QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
  ASSERT_FALSE(dialog.isVisible());
  // 1 + 30 / 60 = 1.5 hours, -(1 + 0 / 60) = -1 and 0 + 30 / 60 = 0.5 degrees. Text5 keeps its
  // "0", and Text13 loses its "10" to the typed 30.
  ExpectQueryWindow(query, {1, 1.5, -1, 0.5, 15, 5});

  RecordingSink sink;
  // Gets the very window the dialog stored, with no conversion in between.
  const SearchOutcome outcome = ReadCatalog(query, catalog.str(), sink);
  ASSERT_TRUE(outcome.ok()) << outcome.message;
  // Zone 825 is listed before zone 900, and within a zone the stars keep the order in which they
  // were written.
  const std::vector<std::string> expected = {FormatStarRow(DecodeZoneRecord(south[0])),
                                             FormatStarRow(DecodeZoneRecord(south[4])),
                                             FormatStarRow(DecodeZoneRecord(north[0]))};
  EXPECT_EQ(sink.Texts(), expected);
  // Only the last caption counts here, as it carries the final number: two stars from the south
  // and one from the north.
  EXPECT_EQ(sink.captions.back(), "Matching entries: 3");
}

}  // namespace
}  // namespace zarnak::testing

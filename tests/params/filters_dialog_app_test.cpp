// The filters dialog as the main window opens it: modally from the Filters button or Alt+F,
// made once and then only hidden and shown, and the search that follows using its rectangle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "params/filters_dialog.h"
#include "params/program_state.h"
#include "tests/app/app_fixture.h"

namespace zarnak::testing {
namespace {

// Opens the filters dialog through `open` and runs `whileOpen` on it inside its modal run.
// `whileOpen` must close it; should it not, the dialog is closed here so that the test ends,
// and the test fails. `open` returns once the command has run.
void WithFiltersOpen(const std::function<void()>& open,
                     const std::function<void(FiltersDialog&)>& whileOpen) {
  bool seen = false, closed = false;
  QTimer modalRun;  // looks for the modal dialog until it is up
  modalRun.setInterval(1);
  QObject::connect(&modalRun, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<FiltersDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    modalRun.stop();
    seen = true;
    whileOpen(*dialog);
    closed = !dialog->isVisible();
    if (!closed) dialog->done(QDialog::Rejected);
  });
  modalRun.start();
  open();
  modalRun.stop();
  EXPECT_TRUE(seen) << "no modal filters dialog came up";
  EXPECT_TRUE(closed) << "the dialog was left open";
}

void Retype(QLineEdit& field, const QString& keys) {
  QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(&field, keys);
  ASSERT_EQ(field.text(), keys);
}

class FiltersFromMainWindow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(w.ShowActive()); }

  ProgramWindow w;
  ProgramState& state = w.state;
  FakePlatform& platform = w.platform;
  MainWindow& form = w.form;
};

// Alt with the button's letter, pressed on the active main window; returns once the button's
// command has run. An access key presses the button at once and releases it, with the click,
// a moment later, as a mouse click would.
void PressAlt(ProgramWindow& w, Qt::Key key, QAbstractButton& button) {
  // Access keys go to the application's active window, which a hidden dialog may have left
  // unset; the main window takes it back as it does when a modal dialog closes.
  ASSERT_NO_FATAL_FAILURE(w.ShowActive());
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &w.form; }));
  QSignalSpy clicked(&button, &QAbstractButton::clicked);
  QTest::keyClick(&w.form, key, Qt::AltModifier);
  if (clicked.isEmpty()) {
    EXPECT_TRUE(clicked.wait(5000)) << "the access key pressed nothing";
  }
}

TEST_F(FiltersFromMainWindow, ButtonAndAltFOpenItModallyAndOkStoresTheDefaults) {
  struct Way {
    const char* name;
    std::function<void()> open;
  };
  const std::vector<Way> ways = {
      {"click", [&] { QTest::mouseClick(&form.filtersButton, Qt::LeftButton); }},
      {"Alt+F", [&] { PressAlt(w, Qt::Key_F, form.filtersButton); }},
  };
  FiltersDialog* first = nullptr;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    state.queryWindow = QueryWindow{};
    WithFiltersOpen(way.open, [&](FiltersDialog& dialog) {
      if (first == nullptr) {
        first = &dialog;
        EXPECT_EQ(dialog.focusWidget(), &dialog.ra1Hours);  // at the first opening
      }
      EXPECT_EQ(&dialog, first);  // made once, then shown again
      EXPECT_TRUE(dialog.isModal());
      EXPECT_EQ(dialog.parentWidget(), &form);
      EXPECT_TRUE(dialog.isWindow());
      EXPECT_EQ(dialog.windowTitle(), "Filters");
      EXPECT_EQ(dialog.windowIcon().cacheKey(), form.windowIcon().cacheKey());
      QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
    });
    EXPECT_EQ(state.queryWindow.raLower, 0);
    EXPECT_EQ(state.queryWindow.raUpper, 2.0 / 60);
    EXPECT_EQ(state.queryWindow.decLower, 0);
    EXPECT_EQ(state.queryWindow.decUpper, 10.0 / 60);
    EXPECT_EQ(state.queryWindow.faintLimit, 25);
    EXPECT_EQ(state.queryWindow.brightLimit, -2);
  }
  EXPECT_TRUE(platform.messages.empty());
}

TEST_F(FiltersFromMainWindow, TheNextOpeningShowsWhatWasLeft) {
  const auto open = [&] { QTest::mouseClick(&form.filtersButton, Qt::LeftButton); };
  WithFiltersOpen(open, [&](FiltersDialog& dialog) {
    Retype(dialog.ra1Hours, "5");
    QTest::keyClick(&dialog.south2, Qt::Key_Space);
    QTest::mouseClick(&dialog.cancelButton, Qt::LeftButton);
  });
  EXPECT_EQ(state.queryWindow.raLower, 0);  // Cancel stores nothing
  EXPECT_EQ(state.queryWindow.faintLimit, 0);
  WithFiltersOpen(open, [&](FiltersDialog& dialog) {
    EXPECT_EQ(dialog.ra1Hours.text(), "5");
    EXPECT_TRUE(dialog.south2.isChecked());
    dialog.close();  // through the frame: hidden like Cancel
  });
  EXPECT_EQ(state.queryWindow.faintLimit, 0);
  WithFiltersOpen(open, [&](FiltersDialog& dialog) {
    EXPECT_EQ(dialog.ra1Hours.text(), "5");
    QTest::mouseClick(&dialog.cancelButton, Qt::LeftButton);
  });
}

TEST_F(FiltersFromMainWindow, ReadCatalogAfterOkSearchesTheDialogsRectangle) {
  TempDir catalog;
  state.catalogRoot = catalog.str();
  // Corner 1 at 6 h 0 m, 2 deg 0' south; corner 2 at 6 h 20 m, 1 deg 0' south; magnitudes 3
  // to 14. The rectangle lies within zone 825.
  const std::vector<ZoneRecord> stars = {
      Star(RaOfHours(6.1), SpdOfDec(-1.5), 120, 110),   // inside
      Star(RaOfHours(6.2), SpdOfDec(-1.25), 100, 90),   // inside
      Star(RaOfHours(6.25), SpdOfDec(-0.5), 120, 110),  // north of corner 2
      Star(RaOfHours(6.4), SpdOfDec(-1.5), 120, 110),   // after corner 2
      Star(RaOfHours(6.15), SpdOfDec(-1.5), 150, 145),  // fainter than 14
  };
  WriteZone(catalog, 825, stars);

  WithFiltersOpen([&] { PressAlt(w, Qt::Key_F, form.filtersButton); },
                  [&](FiltersDialog& dialog) {
                    Retype(dialog.ra1Hours, "6");
                    Retype(dialog.dec1Degrees, "2");
                    QTest::keyClick(&dialog.south1, Qt::Key_Space);
                    Retype(dialog.ra2Hours, "6");
                    Retype(dialog.ra2Minutes, "20");
                    Retype(dialog.dec2Degrees, "1");
                    Retype(dialog.dec2Arcminutes, "0");
                    QTest::keyClick(&dialog.south2, Qt::Key_Space);
                    Retype(dialog.maximumMagnitude, "14");
                    Retype(dialog.minimumMagnitude, "3");
                    QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
                  });
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(state.queryWindow.decLower, -2);
  EXPECT_EQ(state.queryWindow.decUpper, -1);

  PressAlt(w, Qt::Key_R, form.readButton);
  EXPECT_TRUE(platform.messages.empty());
  ASSERT_EQ(form.rows().size(), 2u);
  EXPECT_EQ(FormatStarRow(DecodeZoneRecord(form.rows()[0])),
            FormatStarRow(DecodeZoneRecord(stars[0])));
  EXPECT_EQ(FormatStarRow(DecodeZoneRecord(form.rows()[1])),
            FormatStarRow(DecodeZoneRecord(stars[1])));
  EXPECT_EQ(form.counter.text(), "Matching entries: 2");
}

}  // namespace
}  // namespace zarnak::testing

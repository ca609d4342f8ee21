// What the main window's tests share: a window over the recording platform, and small fixture
// catalogues with a few stars in a few zones.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "catalog/star_row.h"
#include "params/program_state.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/fake_platform.h"

namespace zarnak::testing {

// The main window as main() makes it, with the recording platform in place of Qt's.
struct ProgramWindow {
  explicit ProgramWindow(char decimal = '.') : form(state, platform, decimal) {}
  ~ProgramWindow() {
    // No window of one test stays open into the next.
    for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
  }

  void ShowActive() {
    form.show();
    Activate(form);
  }
  // Makes `window` the one the keyboard goes to, and waits until it is. Not
  // QTest::qWaitForWindowActive: a window counts as active there while a window it owns is
  // (the about box), when shortcuts and access keys still go to that one.
  static void Activate(QWidget& window) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }));
  }
  // The text of each row of the list, as shown.
  std::vector<std::string> ListedTexts() {
    std::vector<std::string> texts;
    for (int row = 0; row < form.listModel().rowCount(); ++row)
      texts.push_back(form.listModel().RowText(row).toStdString());
    return texts;
  }

  ProgramState state;
  FakePlatform platform;
  MainWindow form;
};

// Whole-degree declinations inside three neighbouring zones: 825 (-7.5 to 0 deg), 900 (0 to
// 7.5 deg) and 975 (7.5 to 15 deg).
struct FixtureStar {
  int zone;
  double raHours, decDegrees;
};
inline const std::vector<FixtureStar> kFixtureStars = {
    {825, 1.5, -3}, {825, 2.25, -5}, {900, 0.5, 1}, {900, 3.75, 2},
    {900, 7.5, 6},  {975, 4, 10},    {975, 12, 11},
};
// Every fixture star lies in this window: all right ascensions, -7 to +12 deg.
inline const QueryWindow kFixtureWindow{0, 24, -7, 12, 25, -2};

inline void WriteFixtureCatalogue(const TempDir& dir) {
  for (int zone : {825, 900, 975}) {
    std::vector<ZoneRecord> records;
    for (const FixtureStar& star : kFixtureStars)
      if (star.zone == zone)
        records.push_back(Star(RaOfHours(star.raHours), SpdOfDec(star.decDegrees)));
    WriteZone(dir, zone, records);
  }
}

// The rows the fixture lists, in the order of the search (by zone, then right ascension).
inline std::vector<std::string> FixtureRows(char decimal = '.') {
  std::vector<std::string> rows;
  for (const FixtureStar& star : kFixtureStars) {
    char text[kStarRowLength];
    FormatStarRowTo(text, Star(RaOfHours(star.raHours), SpdOfDec(star.decDegrees)), decimal);
    rows.emplace_back(text, kStarRowLength);
  }
  return rows;
}

// The main window pointed at a fixture catalogue of its own, with the window that lists all of
// it as the search parameters.
struct FixtureWindow : ProgramWindow {
  explicit FixtureWindow(char decimal = '.') : ProgramWindow(decimal) {
    WriteFixtureCatalogue(dir);
    state.catalogRoot = dir.str();
    state.queryWindow = kFixtureWindow;
  }
  TempDir dir;
};

}  // namespace zarnak::testing

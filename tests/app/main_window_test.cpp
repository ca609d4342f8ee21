#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "app/about_box.h"
#include "system/system_paths.h"
#include "tests/app/app_fixture.h"
#include "tests/support/system_reason.h"

namespace zarnak {
namespace {

using testing::FakePlatform;
using testing::FixtureRows;
using testing::FixtureWindow;
using testing::ProgramWindow;
using testing::TempDir;
using testing::WriteFixtureCatalogue;

QString Caption(std::size_t rows) {
  return QString::fromStdString(CounterCaption(rows));
}

std::vector<QWidget*> VisibleWindows() {
  std::vector<QWidget*> windows;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) windows.push_back(window);
  return windows;
}

TEST(MainWindow, StartsIdleWithAnEmptyListAndTheFocusOnAbout) {
  ProgramState state;
  state.catalogRoot = "/somewhere/else";
  state.queryWindow = {1, 2, 3, 4, 5, 6};
  FakePlatform platform;
  MainWindow form(state, platform, '.');

  EXPECT_EQ(form.windowTitle(), QStringLiteral("Zarnak   (Ver. 1.0)"));
  EXPECT_EQ(state.catalogRoot, kDefaultCatalogRoot);  // set while the window loads
  EXPECT_EQ(state.queryWindow.raLower, 1);            // not touched
  EXPECT_EQ(state.queryWindow.brightLimit, 6);
  EXPECT_EQ(form.rows().size(), 0u);
  EXPECT_EQ(form.starList.rowCount(), 0);
  EXPECT_EQ(form.counter.text(), QStringLiteral("Matching entries: 0"));
  EXPECT_TRUE(form.searchingBanner.isHidden());
  EXPECT_TRUE(form.creatingBanner.isHidden());
  EXPECT_EQ(form.focusWidget(), &form.aboutButton);
  EXPECT_EQ(form.aboutBox(), nullptr);
  EXPECT_EQ(form.decimal(), '.');
  EXPECT_FALSE(form.windowIcon().isNull());
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_TRUE(platform.busyHistory.empty());
}

TEST(MainWindow, IsFixedInSizeAtItsStartPlace) {
  ProgramWindow w;
  EXPECT_EQ(w.form.pos(), QPoint(1575 / 15, 1650 / 15));
  EXPECT_EQ(w.form.size(), QSize(465, 296));
  EXPECT_EQ(w.form.minimumSize(), QSize(465, 296));
  EXPECT_EQ(w.form.maximumSize(), QSize(465, 296));
  EXPECT_FALSE(w.form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w.form.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(w.form.palette().color(QPalette::Window), QColor(0, 192, 192));
  EXPECT_TRUE(w.form.autoFillBackground());
}

TEST(MainWindow, NoButtonIsADefaultButton) {
  ProgramWindow w;
  for (QPushButton* button : w.form.findChildren<QPushButton*>()) {
    EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
    EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
  }
}

// The busy indication, watched from inside the search: when the banner is first painted, at
// every zone's insertion into the list and at every repaint of the counter.
TEST(MainWindow, ReadCatalogShowsTheBusyIndicationBeforeTheFirstZoneAndCountsAsItGoes) {
  FixtureWindow w;
  w.ShowActive();

  struct Seen {
    bool busy, banner;
    std::size_t rows;
    QString counter;
  };
  std::vector<Seen> bannerPaints, insertions, counterPaints;
  auto seen = [&w] {
    return Seen{w.platform.busy, w.form.searchingBanner.isVisible(), w.form.rows().size(),
                w.form.counter.text()};
  };
  struct PaintWatch : QObject {
    std::function<void()> onPaint;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) onPaint();
      return false;
    }
  } bannerWatch, counterWatch;
  bannerWatch.onPaint = [&] { bannerPaints.push_back(seen()); };
  counterWatch.onPaint = [&] {
    if (w.platform.busy) counterPaints.push_back(seen());
  };
  w.form.searchingBanner.installEventFilter(&bannerWatch);
  w.form.counter.installEventFilter(&counterWatch);
  QObject::connect(&w.form.listModel(), &QAbstractItemModel::rowsInserted,
                   [&] { insertions.push_back(seen()); });

  w.form.ReadCatalogClicked();

  // The hourglass and the banner were on the screen before the first zone was read.
  ASSERT_FALSE(bannerPaints.empty());
  EXPECT_TRUE(bannerPaints.front().busy);
  EXPECT_EQ(bannerPaints.front().rows, 0u);
  // One insertion per zone, each while the hourglass and the banner are up.
  ASSERT_EQ(insertions.size(), 3u);
  const std::size_t rowsAfterZone[] = {2, 5, 7};
  for (std::size_t i = 0; i < insertions.size(); ++i) {
    EXPECT_TRUE(insertions[i].busy);
    EXPECT_TRUE(insertions[i].banner);
    EXPECT_EQ(insertions[i].rows, rowsAfterZone[i]);
  }
  // The counter was painted with the window when the banner came, then with each zone's count
  // while the search ran.
  std::vector<QString> painted;
  for (const Seen& s : counterPaints) {
    EXPECT_TRUE(s.banner);
    if (painted.empty() || painted.back() != s.counter) painted.push_back(s.counter);
  }
  EXPECT_EQ(painted, (std::vector<QString>{Caption(0), Caption(2), Caption(5), Caption(7)}));

  // Afterwards: banner hidden, pointer back, one beep, the rows listed.
  EXPECT_TRUE(w.form.searchingBanner.isHidden());
  EXPECT_FALSE(w.platform.busy);
  EXPECT_EQ(w.platform.busyHistory, (std::vector<bool>{true, false}));
  EXPECT_EQ(w.platform.beeps, 1);
  EXPECT_TRUE(w.platform.messages.empty());
  EXPECT_EQ(w.form.counter.text(), Caption(7));
  EXPECT_EQ(w.ListedTexts(), FixtureRows());
}

TEST(MainWindow, SearchesAccumulateAndTheCounterCountsEveryRow) {
  FixtureWindow w;
  w.form.ReadCatalogClicked();
  // The second search reads zone 900 only.
  w.state.queryWindow = {0, 24, 0.5, 7, 25, -2};
  w.form.ReadCatalogClicked();

  const std::vector<std::string> first = FixtureRows();
  std::vector<std::string> expected = first;
  expected.insert(expected.end(), first.begin() + 2, first.begin() + 5);
  EXPECT_EQ(w.ListedTexts(), expected);
  EXPECT_EQ(w.form.rows().size(), 10u);
  EXPECT_EQ(w.form.starList.rowCount(), 10);
  EXPECT_EQ(w.form.counter.text(), Caption(10));
  EXPECT_EQ(w.platform.beeps, 2);
}

TEST(MainWindow, ClearListEmptiesTheListAndResetsTheCounter) {
  FixtureWindow w;

  for (bool searchFirst : {true, false, false}) {  // after a search, then on an empty list
    if (searchFirst) w.form.ReadCatalogClicked();
    w.form.ClearListClicked();
    EXPECT_EQ(w.form.rows().size(), 0u);
    EXPECT_EQ(w.form.starList.rowCount(), 0);
    EXPECT_EQ(w.form.starList.currentRow(), -1);
    EXPECT_EQ(w.form.counter.text(), QStringLiteral("Matching entries: 0"));
  }
  // A search after clearing lists from the start again.
  w.form.ReadCatalogClicked();
  EXPECT_EQ(w.ListedTexts(), FixtureRows());
  EXPECT_EQ(w.form.counter.text(), Caption(7));
  EXPECT_TRUE(w.platform.messages.empty());
}

TEST(MainWindow, RowsUseTheDecimalSymbolReadAtStartUp) {
  FixtureWindow w(',');
  w.form.ReadCatalogClicked();
  EXPECT_EQ(w.ListedTexts(), FixtureRows(','));
  EXPECT_NE(FixtureRows(','), FixtureRows('.'));
}

TEST(MainWindow, ASearchThatFailsReportsTheFileAndLeavesTheWindowIdle) {
  TempDir dir;
  WriteFixtureCatalogue(dir);
  const struct {
    const char* name;
    std::string root;
    QueryWindow query;
    std::string missingFile;
    std::size_t rowsKept;
  } cases[] = {
      {"no catalogue at all",
       dir.File("missing"),
       {0, 0, 0, 0, 0, 0},
       dir.File("missing") + kPathSeparator + "zone0900.cat",
       0},
      // Zones 825 to 975 exist, 1050 does not: the rows of the first three stay.
      {"a zone missing after three",
       dir.str(),
       {0, 24, -7, 16, 25, -2},
       dir.File("zone1050.cat"),
       7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramWindow w;
    w.state.catalogRoot = c.root;
    w.state.queryWindow = c.query;
    bool idleAtTheBox = false;
    w.platform.onMessage = [&](const FakePlatform::Message&) {
      idleAtTheBox = !w.platform.busy && w.form.searchingBanner.isHidden();
    };
    w.form.ReadCatalogClicked();

    ASSERT_EQ(w.platform.messages.size(), 1u);
    const FakePlatform::Message& box = w.platform.messages.front();
    EXPECT_EQ(box.icon, MessageIcon::Stop);
    EXPECT_EQ(box.title, QStringLiteral("Error!!!"));
    EXPECT_TRUE(box.text.contains(QString::fromStdString(c.missingFile))) << box.text.toStdString();
    // The window's own hint after the file and the reason.
    EXPECT_TRUE(box.text.endsWith(QStringLiteral(". Is the catalogue in this drive or folder?")))
        << box.text.toStdString();
    // The system's reason, in the words of the user's language.
    EXPECT_TRUE(box.text.contains(QString::fromStdString(
                    zarnak::testing::SystemReason(zarnak::testing::Cause::NoSuchFile))) ||
                box.text.contains(QString::fromStdString(
                    zarnak::testing::SystemReason(zarnak::testing::Cause::NoSuchFolder))))
        << box.text.toStdString();
    EXPECT_TRUE(idleAtTheBox);
    EXPECT_FALSE(w.platform.busy);
    EXPECT_TRUE(w.form.searchingBanner.isHidden());
    EXPECT_EQ(w.form.rows().size(), c.rowsKept);
    EXPECT_EQ(w.form.starList.rowCount(), static_cast<int>(c.rowsKept));
    EXPECT_EQ(w.form.counter.text(), Caption(c.rowsKept));
  }
}

TEST(MainWindow, TheLogoShowsItsMessageEveryTimeAndChangesNothingElse) {
  ProgramWindow w;
  w.ShowActive();
  for (int click = 1; click <= 3; ++click) {
    QTest::mouseClick(&w.form.logo, Qt::LeftButton);
    ASSERT_EQ(w.platform.messages.size(), static_cast<std::size_t>(click));
    const FakePlatform::Message& box = w.platform.messages.back();
    EXPECT_EQ(box.icon, MessageIcon::Exclamation);
    EXPECT_EQ(box.text, QStringLiteral("The best observatory in the world!!"));
    EXPECT_EQ(box.title, QStringLiteral("VIRTA"));
  }
  EXPECT_EQ(w.form.counter.text(), QStringLiteral("Matching entries: 0"));
  EXPECT_EQ(w.form.aboutBox(), nullptr);
  EXPECT_TRUE(w.platform.busyHistory.empty());
  EXPECT_EQ(w.platform.beeps, 0);
  EXPECT_TRUE(w.form.isVisible());
}

TEST(MainWindow, AboutTwiceGivesOneBoxInFront) {
  ProgramWindow w;
  w.ShowActive();
  w.form.AboutClicked();
  AboutBox* box = w.form.aboutBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == box; }));
  EXPECT_TRUE(box->isVisible());
  EXPECT_FALSE(box->isModal());

  // The main window stays usable while the box is open.
  ProgramWindow::Activate(w.form);
  w.form.AboutClicked();
  EXPECT_EQ(w.form.aboutBox(), box);
  EXPECT_EQ(w.form.findChildren<AboutBox*>().size(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == box; }));
  EXPECT_EQ(box->windowIcon().cacheKey(), w.form.windowIcon().cacheKey());
}

TEST(MainWindow, ExitShowsTheFarewellAndThenNoWindowRemains) {
  ProgramWindow w;
  w.ShowActive();
  w.form.AboutClicked();  // the about box open as well
  bool bothOpenAtTheBox = false;
  w.platform.onMessage = [&](const FakePlatform::Message&) {
    bothOpenAtTheBox = w.form.isVisible() && w.form.aboutBox()->isVisible();
  };
  w.form.ExitClicked();

  ASSERT_EQ(w.platform.messages.size(), 1u);
  EXPECT_EQ(w.platform.messages[0].icon, MessageIcon::Exclamation);
  EXPECT_EQ(w.platform.messages[0].text, QStringLiteral("See you later!!!"));
  EXPECT_EQ(w.platform.messages[0].title, QStringLiteral("Bye..."));
  EXPECT_TRUE(bothOpenAtTheBox);
  EXPECT_TRUE(VisibleWindows().empty());
}

TEST(MainWindow, ClosingThroughTheFrameEndsTheProgramWithoutTheFarewell) {
  ProgramWindow w;
  w.ShowActive();
  w.form.AboutClicked();
  EXPECT_TRUE(w.form.close());
  EXPECT_TRUE(w.platform.messages.empty());
  EXPECT_TRUE(VisibleWindows().empty());
}

// Alt with the underlined letter presses the same button a click does.
TEST(MainWindow, AccessKeysPressTheirButtons) {
  ProgramWindow w;
  w.ShowActive();
  const struct {
    Qt::Key key;
    QPushButton* button;
  } cases[] = {
      {Qt::Key_D, &w.form.driveButton}, {Qt::Key_F, &w.form.filtersButton},
      {Qt::Key_R, &w.form.readButton},  {Qt::Key_C, &w.form.exportButton},
      {Qt::Key_L, &w.form.clearButton}, {Qt::Key_E, &w.form.exitButton},
      {Qt::Key_A, &w.form.aboutButton},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button->text().toStdString());
    // Only the press is watched here; what each command does is checked below.
    QObject::disconnect(c.button, &QPushButton::clicked, &w.form, nullptr);
    QSignalSpy clicked(c.button, &QPushButton::clicked);
    QTest::keyClick(&w.form, c.key, Qt::AltModifier);
    // A button pressed by its access key is released, and clicked, a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() > 0; }));
    EXPECT_EQ(clicked.count(), 1);
  }
}

TEST(MainWindow, AccessKeysRunTheCommands) {
  FixtureWindow w;
  w.ShowActive();

  // A button pressed by its access key is released, and runs, a moment later.
  QTest::keyClick(&w.form, Qt::Key_R, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.platform.beeps > 0; }));
  EXPECT_EQ(w.form.rows().size(), 7u);
  EXPECT_EQ(w.platform.beeps, 1);
  QTest::keyClick(&w.form, Qt::Key_L, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.form.rows().size() == 0; }));
  EXPECT_EQ(w.form.counter.text(), Caption(0));
  QTest::keyClick(&w.form, Qt::Key_A, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.form.aboutBox() != nullptr; }));
  AboutBox* box = w.form.aboutBox();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == box; }));
  // Closed with Enter on its button, the box hands the keyboard back to the main window (the
  // window system activates the window that owns it; offscreen, the test does).
  QTest::keyClick(&box->okButton, Qt::Key_Return);
  EXPECT_FALSE(box->isVisible());
  ProgramWindow::Activate(w.form);
  QTest::keyClick(&w.form, Qt::Key_E, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.platform.messages.empty(); }));
  ASSERT_EQ(w.platform.messages.size(), 1u);
  EXPECT_EQ(w.platform.messages[0].text, QStringLiteral("See you later!!!"));
  EXPECT_TRUE(VisibleWindows().empty());
}

TEST(MainWindow, EnterOrSpaceOnAFocusedButtonRunsIt) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    FixtureWindow w;
    w.ShowActive();
    w.form.readButton.setFocus();
    QTest::keyClick(&w.form.readButton, key);
    EXPECT_EQ(w.form.rows().size(), 7u) << key;
    w.form.clearButton.setFocus();
    QTest::keyClick(&w.form.clearButton, key);
    EXPECT_EQ(w.form.rows().size(), 0u) << key;
    w.form.aboutButton.setFocus();
    QTest::keyClick(&w.form.aboutButton, key);
    EXPECT_NE(w.form.aboutBox(), nullptr) << key;
  }
}

TEST(MainWindow, EnterElsewhereRunsNoCommand) {
  ProgramWindow w;
  w.ShowActive();
  w.form.starList.setFocus();
  QTest::keyClick(&w.form.starList, Qt::Key_Return);
  QTest::keyClick(&w.form.starList, Qt::Key_Escape);
  EXPECT_TRUE(w.platform.messages.empty());
  EXPECT_TRUE(w.platform.busyHistory.empty());
  EXPECT_EQ(w.form.aboutBox(), nullptr);
  EXPECT_TRUE(w.form.isVisible());
}

TEST(MainWindow, TabMovesTheFocusInTheWindowsOrder) {
  ProgramWindow w;
  w.ShowActive();
  ASSERT_EQ(QApplication::focusWidget(), &w.form.aboutButton);
  const std::vector<QWidget*> expected = {
      &w.form.driveButton,  &w.form.filtersButton, &w.form.readButton,
      &w.form.exportButton, &w.form.clearButton,   &w.form.exitButton,
      &w.form.starList,     &w.form.logo,          &w.form.aboutButton};
  std::vector<QWidget*> order;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace zarnak

namespace zarnak {
namespace {

// What reaches the main window itself: the rectangles painted, and whether a posted event was
// taken.
class WindowEvents : public QObject {
 public:
  explicit WindowEvents(QWidget& window) { window.installEventFilter(this); }
  std::vector<QRect> painted;
  bool posted = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted.push_back(static_cast<QPaintEvent*>(event)->rect());
    if (event->type() == QEvent::User) posted = true;
    return false;
  }
};

// Before the export's work, after its save dialog, showing the banner paints the whole window at
// once, so no image of a closed dialog stays on it, and takes no event meanwhile.
TEST(MainWindow, TheCreatingBannerShownRepaintsTheWholeWindowAndTakesNoEvent) {
  testing::ProgramWindow w;
  w.ShowActive();
  QApplication::processEvents();
  WindowEvents events(w.form);
  QCoreApplication::postEvent(&w.form, new QEvent(QEvent::User));
  w.form.ShowCreatingBanner(true);
  EXPECT_FALSE(events.posted);
  ASSERT_FALSE(events.painted.empty());
  EXPECT_EQ(events.painted.back(), w.form.rect());
  EXPECT_TRUE(w.form.creatingBanner.isVisible());
  w.form.ShowCreatingBanner(false);
  QApplication::processEvents();
  EXPECT_TRUE(events.posted);
}

// The logo's focus mark shows on the logo's dark colours: black dots on a white line.
TEST(MainWindow, TheLogosFocusMarkShowsOnTheLogo) {
  ProgramWindow w;
  w.ShowActive();
  const QImage before = w.form.logo.grab().toImage();
  w.form.logo.setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.form.logo.hasFocus(); }));
  const QImage focused = w.form.logo.grab().toImage();
  // Along the mark's top edge, two pixels inside the border: light and dark pixels alternate.
  int light = 0, dark = 0;
  const int y = 2;
  for (int x = 3; x < focused.width() - 3; ++x) {
    const QColor colour = focused.pixelColor(x, y);
    if (colour.lightness() > 200) ++light;
    if (colour.lightness() < 50) ++dark;
  }
  EXPECT_GT(light, focused.width() / 4);
  EXPECT_GT(dark, focused.width() / 4);
  EXPECT_NE(before, focused);
}

}  // namespace
}  // namespace zarnak

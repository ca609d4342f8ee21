// Create Catalog as the main window runs it: from its button and Alt+C, over the rows a real
// search listed, with the window's own banner, list and counter.
#include <gtest/gtest.h>

#include <QDir>
#include <QEvent>
#include <QObject>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "tests/app/app_fixture.h"
#include "tests/support/system_reason.h"

namespace zarnak::testing {
namespace {

namespace fs = std::filesystem;

// Calls `seen` whenever the watched widget is shown or hidden.
class ShowHideWatch : public QObject {
 public:
  // The widget is held by reference and must outlive the watch. Qt calls the filter before the
  // widget handles the event itself, so the callback runs at the very moment of the change.
  ShowHideWatch(QWidget& widget, std::function<void(bool shown)> seen)
      : widget_(widget), seen_(std::move(seen)) {
    widget_.installEventFilter(this);
  }
  ~ShowHideWatch() override { widget_.removeEventFilter(this); }

 protected:
  // Returning false lets the event go on to the widget; true would swallow it and change the
  // behaviour being watched.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
      seen_(event->type() == QEvent::Show);
    return false;
  }

 private:
  QWidget& widget_;
  std::function<void(bool)> seen_;
};

// The decimal symbol goes to the rows only, and each row, the last included, ends in CR LF.
std::string ExpectedFile(char decimal = '.') {
  std::string text = "  R.A. (2000.0)       DEC. (2000.0)     Blue    Red\r\n";
  for (const std::string& row : FixtureRows(decimal)) text += row + "\r\n";
  return text;
}

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Members are destroyed in reverse order, so the window goes before the folders it reads from and
// writes to.
class CreateCatalogInMainWindow : public ::testing::Test {
 protected:
  // A search over the fixture catalogue, so the list holds its seven rows.
  void ListFixtureStars() {
    WriteFixtureCatalogue(catalogue);
    w.state.catalogRoot = catalogue.str();
    w.state.queryWindow = kFixtureWindow;
    w.form.ReadCatalogClicked();
    // A fatal check inside a helper leaves only the helper; the test that called it still runs on.
    ASSERT_EQ(w.ListedTexts(), FixtureRows());
  }
  void ClickCreateCatalog() { QTest::mouseClick(&w.form.exportButton, Qt::LeftButton); }
  // Alt+C; the button may press itself a moment later, as a button does for its access key, so
  // this waits until the command has asked for a dialog or a box.
  void PressAltC() {
    // Dialogs and boxes are counted together, so the wait ends whichever of the two the command
    // comes to. The count is taken before the key press, since the command may already run during
    // it.
    const std::size_t asked = w.platform.saveRequests.size() + w.platform.messages.size();
    QTest::keyClick(&w.form, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.platform.saveRequests.size() + w.platform.messages.size() > asked; }));
  }

  TempDir catalogue, out;
  ProgramWindow w;
};

TEST_F(CreateCatalogInMainWindow, SaveRequestHasItsSettingsAtStart) {
  EXPECT_EQ(w.form.saveRequest.title, "Create catalog...");
  EXPECT_EQ(w.form.saveRequest.filter, "*.txt");
  EXPECT_EQ(w.form.saveRequest.initialName, "*.txt");
  EXPECT_EQ(w.form.saveRequest.defaultExtension, "txt");
  EXPECT_FALSE(w.form.creatingBanner.isVisible());
}

TEST_F(CreateCatalogInMainWindow, EmptyListAtStartAndAfterClearListShowsTheMessageAndNoDialog) {
  w.ShowActive();
  ClickCreateCatalog();  // at start
  // Filling the list in between makes the second message prove that Clear list emptied it, not
  // that it was never filled.
  ListFixtureStars();
  w.form.ClearListClicked();  // Clear list
  PressAltC();
  // One message came from the click and one from Alt+C, so both ways reach the same command.
  ASSERT_EQ(w.platform.messages.size(), 2u);
  for (const FakePlatform::Message& m : w.platform.messages) {
    EXPECT_EQ(m.icon, MessageIcon::Stop);
    EXPECT_EQ(m.text, "There should be stars in the list...");
    EXPECT_EQ(m.title, "Error!!!");
  }
  EXPECT_TRUE(w.platform.saveRequests.empty());
  EXPECT_EQ(w.form.counter.text(), "Matching entries: 0");
}

TEST_F(CreateCatalogInMainWindow,
       WritesTheListedRowsAndLeavesListCounterAndSharedValuesAsTheyWere) {
  w.ShowActive();
  ListFixtureStars();
  const QString counter = w.form.counter.text();
  const std::vector<std::string> listed = w.ListedTexts();
  // The search may have changed the pointer itself, so only what the export adds to this count
  // matters.
  const std::size_t busyBefore = w.platform.busyHistory.size();
  const std::string path = out.File("stars.txt");

  // The banner comes up with no file yet and goes down with the whole file written.
  std::vector<std::string> atBanner;
  // The callback uses path and atBanner by reference, so both are declared before the watch and
  // outlive it.
  ShowHideWatch watch(w.form.creatingBanner, [&](bool shown) {
    atBanner.push_back((shown ? "shown, file: " : "hidden, file: ") + TempDir::ReadFile(path));
  });
  w.platform.saveAnswers = {Q(path)};
  PressAltC();

  EXPECT_EQ(TempDir::ReadFile(path), ExpectedFile());
  // Exactly two entries: the banner is shown once and hidden once, with no flicker between.
  EXPECT_EQ(atBanner,
            (std::vector<std::string>{"shown, file: ", "hidden, file: " + ExpectedFile()}));
  EXPECT_FALSE(w.form.creatingBanner.isVisible());
  EXPECT_TRUE(w.platform.messages.empty());
  EXPECT_EQ(w.form.counter.text(), counter);
  EXPECT_EQ(w.form.counter.text(), "Matching entries: 7");
  EXPECT_EQ(w.ListedTexts(), listed);
  EXPECT_EQ(w.form.rows().size(), 7u);
  // The export must not disturb the settings of the search, or the next search would run over
  // something else.
  EXPECT_EQ(w.state.catalogRoot, catalogue.str());
  EXPECT_EQ(w.state.queryWindow.decUpper, kFixtureWindow.decUpper);
  EXPECT_EQ(w.platform.busyHistory.size(), busyBefore) << "the export leaves the pointer alone";
}

TEST_F(CreateCatalogInMainWindow, NextDialogOpensOnTheLastPathAndANameGetsItsExtension) {
  w.ShowActive();
  ListFixtureStars();
  // The first run turns "stars" into stars.txt and writes it. The second offers that path and is
  // cancelled, so the third offers it again; its answer, again.txt, then becomes the remembered
  // one.
  w.platform.saveAnswers = {Q(out.File("stars")), std::nullopt, Q(out.File("again.txt"))};
  for (int i = 0; i < 3; ++i) ClickCreateCatalog();
  ASSERT_EQ(w.platform.saveRequests.size(), 3u);
  EXPECT_EQ(w.platform.saveRequests[0].initialName, "*.txt");
  EXPECT_EQ(w.platform.saveRequests[1].initialName, Q(out.File("stars.txt")));
  EXPECT_EQ(w.platform.saveRequests[2].initialName, Q(out.File("stars.txt")));
  EXPECT_EQ(w.form.saveRequest.initialName, Q(out.File("again.txt")));
  EXPECT_EQ(out.Read("stars.txt"), ExpectedFile());
  EXPECT_EQ(out.Read("again.txt"), ExpectedFile());
  // The name as typed must not appear as a file of its own.
  EXPECT_FALSE(fs::exists(out.File("stars")));
  EXPECT_TRUE(w.platform.messages.empty());
}

TEST_F(CreateCatalogInMainWindow, FailuresAreReportedInFrontOfTheBannerWhichGoesAfterwards) {
  struct Case {
    const char* name;
    const char* file;
    const char* text;  // empty: the message for a file that could not be written
  };
  const Case cases[] = {
      {"invalid name", "*.txt", "The archive should have a valid name..."},
      {"folder does not exist", "missing/stars.txt", ""},
  };
  w.ShowActive();
  ListFixtureStars();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One window serves every case, so the messages of the case before are dropped; otherwise the
    // count of one below would fail on the second turn.
    w.platform.messages.clear();
    bool bannerBehind = false;
    // The banner is looked at while the box is being shown. After the click it is already hidden,
    // so a later look could not tell whether it had stood behind the box.
    w.platform.onMessage = [&](const FakePlatform::Message&) {
      bannerBehind = w.form.creatingBanner.isVisible();
    };
    const QString path = Q(out.File(c.file));
    w.platform.saveAnswers = {path};
    ClickCreateCatalog();
    ASSERT_EQ(w.platform.messages.size(), 1u);
    // A case with text expects exactly that; an empty one, whose first character is the
    // terminating zero, gets the message built from the path and the system's reason.
    const QString expected =
        *c.text ? QString(c.text)
                : "The archive \"" + QDir::toNativeSeparators(path) + "\" could not be created: " +
                      QString::fromStdString(SystemReason(Cause::NoSuchFolder)) +
                      ". No file was changed.";
    EXPECT_EQ(w.platform.messages[0].text, expected);
    EXPECT_EQ(w.platform.messages[0].title, "Error!!!");
    EXPECT_EQ(w.platform.messages[0].icon, MessageIcon::Stop);
    EXPECT_TRUE(bannerBehind);
    EXPECT_FALSE(w.form.creatingBanner.isVisible());
    // Checked on each turn: neither a file called "*.txt" nor the folder "missing" was made.
    EXPECT_TRUE(fs::is_empty(out.path()));
    // A path that failed is remembered too, so the user can correct it in the next dialog.
    EXPECT_EQ(w.form.saveRequest.initialName, path);
    EXPECT_EQ(w.form.counter.text(), "Matching entries: 7");
  }
}

// Stands outside the fixture because the decimal symbol is given when the window is constructed,
// and the fixture's window is built without one. The search is therefore set up here again.
TEST(CreateCatalogInMainWindowDecimal, RowsKeepTheWindowsDecimalSymbol) {
  TempDir catalogue, out;
  ProgramWindow w{','};
  WriteFixtureCatalogue(catalogue);
  w.state.catalogRoot = catalogue.str();
  w.state.queryWindow = kFixtureWindow;
  w.form.ReadCatalogClicked();
  w.platform.saveAnswers = {Q(out.File("comma.txt"))};
  // The window is not shown in this test, so the handler is called directly in place of a click or
  // a key.
  w.form.CreateCatalogClicked();
  EXPECT_EQ(out.Read("comma.txt"), ExpectedFile(','));
}

}  // namespace
}  // namespace zarnak::testing

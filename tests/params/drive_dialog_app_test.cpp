// From the main window's Drive command through the drive dialog to a search of the chosen
// folder: the zone files are looked for in the root of what the dialog stored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "params/drive_dialog.h"
#include "tests/app/app_fixture.h"
#include "tests/support/temp_dir.h"

namespace zarnak::testing {
namespace {

// The main window with a fixture catalogue in a folder of its own, which the drive list
// offers with a volume label, as a mount point would be; the catalogue root in force, and so
// the dialog's selection, is the working directory.
struct Screen : ProgramWindow {
  Screen() {
    WriteFixtureCatalogue(catalogue);
    platform.drives = {{"/media/cdrom", Folder() + "  USNO_SA1", "/nonexistent/work"}, 2, true};
    state.catalogRoot = "/nonexistent/work";
    state.queryWindow = kFixtureWindow;
  }
  QString Folder() const { return QString::fromStdString(catalogue.str()); }

  // Presses Drive and runs `inside` while the dialog is open and modal; the dialog is closed
  // through its frame afterwards if `inside` left it open, so the test can never hang.
  void WithDriveDialog(const std::function<void(DriveDialog&)>& inside) {
    bool ran = false;
    QTimer::singleShot(0, &form, [&] {
      auto* dialog = qobject_cast<DriveDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      ran = true;
      EXPECT_EQ(dialog, form.driveDialog);
      EXPECT_EQ(dialog->parentWidget(), &form);
      inside(*dialog);
      if (dialog->isVisible()) dialog->close();
    });
    QTest::mouseClick(&form.driveButton, Qt::LeftButton);
    EXPECT_TRUE(ran) << "Drive did not open the dialog modally";
    ASSERT_NE(form.driveDialog, nullptr);
    EXPECT_FALSE(form.driveDialog->isVisible());
  }

  void ReadCatalog() { QTest::mouseClick(&form.readButton, Qt::LeftButton); }

  TempDir catalogue;
};

TEST(DriveCommand, ChosenFolderIsSearched) {
  struct Case {
    const char* name;
    std::function<void(DriveDialog&, const QString& folder)> choose;
  };
  const std::vector<Case> cases = {
      {"entry with a label chosen from the list",
       [](DriveDialog& dialog, const QString&) {
         dialog.driveList.setFocus();
         QTest::keyClick(&dialog.driveList, Qt::Key_Up);
         ASSERT_EQ(dialog.driveList.currentIndex(), 1);
       }},
      {"folder typed with blanks around it",
       [](DriveDialog& dialog, const QString& folder) {
         dialog.driveList.lineEdit()->selectAll();
         QTest::keyClick(dialog.driveList.lineEdit(), Qt::Key_Delete);
         QTest::keyClicks(dialog.driveList.lineEdit(), "  " + folder + "/ ");
       }},
  };
  for (const auto& c : cases) {
    Screen screen;
    ASSERT_NO_FATAL_FAILURE(screen.ShowActive());
    screen.WithDriveDialog([&](DriveDialog& dialog) {
      c.choose(dialog, screen.Folder());
      QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
    });
    EXPECT_EQ(screen.state.catalogRoot, screen.catalogue.str()) << c.name;
    screen.ReadCatalog();
    EXPECT_TRUE(screen.platform.messages.empty()) << c.name;
    EXPECT_EQ(screen.ListedTexts(), FixtureRows()) << c.name;
  }
}

TEST(DriveCommand, DialogIsMadeOnceAndKeepsItsSelection) {
  Screen screen;
  ASSERT_NO_FATAL_FAILURE(screen.ShowActive());
  screen.WithDriveDialog([](DriveDialog& dialog) {
    EXPECT_EQ(dialog.driveList.currentIndex(), 2);  // the catalogue's place
    dialog.driveList.setCurrentIndex(1);
    QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
  });
  DriveDialog* first = screen.form.driveDialog;
  screen.state.catalogRoot = "elsewhere";
  screen.WithDriveDialog([&](DriveDialog& dialog) {
    EXPECT_EQ(&dialog, first);
    EXPECT_EQ(dialog.driveList.currentIndex(), 1);
    QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
  });
  EXPECT_EQ(screen.state.catalogRoot, screen.catalogue.str());
  // The dialog carries the main window's icon.
  EXPECT_EQ(first->windowIcon().cacheKey(), screen.form.windowIcon().cacheKey());
}

TEST(DriveCommand, ClosingTheDialogThroughItsFrameKeepsTheRoot) {
  Screen screen;
  ASSERT_NO_FATAL_FAILURE(screen.ShowActive());
  const std::string before = screen.state.catalogRoot;
  screen.WithDriveDialog([](DriveDialog& dialog) {
    dialog.driveList.setCurrentIndex(1);
    dialog.close();
  });
  EXPECT_EQ(screen.state.catalogRoot, before);
}

TEST(DriveCommand, MissingFolderIsStoredAndTheSearchReportsIt) {
  Screen screen;
  ASSERT_NO_FATAL_FAILURE(screen.ShowActive());
  const std::filesystem::path missing = screen.catalogue.path() / "not here";
  screen.WithDriveDialog([&](DriveDialog& dialog) {
    dialog.driveList.lineEdit()->selectAll();
    QTest::keyClicks(dialog.driveList.lineEdit(), QString::fromStdString(missing.string()));
    QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
  });
  EXPECT_EQ(screen.state.catalogRoot, missing.string());
  screen.ReadCatalog();
  ASSERT_EQ(screen.platform.messages.size(), 1u);
  EXPECT_EQ(screen.platform.messages[0].icon, MessageIcon::Stop);
  EXPECT_TRUE(screen.platform.messages[0].text.contains(QString::fromStdString(missing.string())))
      << screen.platform.messages[0].text.toStdString();
  EXPECT_TRUE(screen.ListedTexts().empty());
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace zarnak::testing

namespace zarnak::testing {
namespace {

// zarnak FOLDER: the search reads FOLDER from the start, without the drive dialog; the dialog,
// when opened, shows FOLDER selected, and "Ok!" keeps it. Windows lists drives only, in a list
// that cannot be typed into: the folder is an entry of its own there.
TEST(DriveCommand, TheStartFolderIsSearchedAndSelected) {
  const struct {
    const char* name;
    DriveList drives;
  } cases[] = {
      {"folders", {{"/media/cdrom", "/nonexistent/work"}, 1, true}},
      {"drives", {{"c: [SYSTEM]", "e:", "z:"}, 2, false}},
  };
  for (const auto& c : cases) {
    Screen s;
    s.platform.drives = c.drives;
    s.form.SetStartFolder(s.Folder());
    EXPECT_EQ(s.state.catalogRoot, s.catalogue.str()) << c.name;
    s.ReadCatalog();
    EXPECT_EQ(s.ListedTexts(), FixtureRows()) << c.name;
    EXPECT_TRUE(s.platform.messages.empty()) << c.name;

    s.form.ClearListClicked();
    s.WithDriveDialog([&](DriveDialog& dialog) {
      EXPECT_EQ(dialog.driveList.currentText(), s.Folder()) << c.name;
      QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
    });
    EXPECT_EQ(s.state.catalogRoot, s.catalogue.str()) << c.name;
    s.ReadCatalog();
    EXPECT_EQ(s.ListedTexts(), FixtureRows()) << c.name;
    EXPECT_TRUE(s.platform.messages.empty()) << c.name;
  }
}

// Without a start folder the dialog opens on the catalogue's start place where the system has
// it, so that "Ok!" on the untouched list does not trade it for the current drive.
TEST(DriveCommand, TheDialogOpensOnTheCataloguesDrive) {
  Screen s;
  s.platform.drives = {{"c: [SYSTEM]", "e: [USNO_SA1]", "z:"}, 2, false};
  s.state.catalogRoot = "e:";
  s.WithDriveDialog([&](DriveDialog& dialog) {
    EXPECT_EQ(dialog.driveList.currentText(), "e: [USNO_SA1]");
    QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
  });
  EXPECT_EQ(s.state.catalogRoot, "e:");
}

}  // namespace
}  // namespace zarnak::testing

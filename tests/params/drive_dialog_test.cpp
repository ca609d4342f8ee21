// The drive dialog against drive lists made up here, in the Windows style (drive letters,
// fixed list) and in the POSIX style (folders, editable list).
#include "params/drive_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace zarnak::testing {
namespace {

// --- What an entry stores as the catalogue root -------------------------------------------------

struct SpecCase {
  const char* name;
  QString text;
  bool windowsStyle;
  bool typed;
  std::string expected;
};

TEST(DriveSpecOf, TakesTheDriveOrTheFolderOfAnEntry) {
  const std::vector<SpecCase> cases = {
      {"windows drive alone", "e:", true, false, "e:"},
      {"windows drive with label", "c: [SYSTEM]", true, false, "c:"},
      {"windows label with blanks", "d: [USNO SA1.0]", true, false, "d:"},
      {"windows network drive", "z: [\\\\srv\\stars]", true, false, "z:"},
      {"windows folder given whole", "D:\\usno\\sa1", true, true, "D:\\usno\\sa1"},
      {"windows folder's separators dropped", " D:\\usno\\/ ", true, true, "D:\\usno"},
      {"windows drive's root is the drive", "e:\\", true, true, "e:"},
      {"windows network folder", "\\\\srv\\stars\\", true, true, "\\\\srv\\stars"},
      {"posix mount point alone", "/media/cdrom", false, false, "/media/cdrom"},
      {"posix mount point with label", "/media/cdrom  USNO_SA1", false, false, "/media/cdrom"},
      {"posix label with blanks", "/mnt/usb  STAR DISC  2", false, false, "/mnt/usb"},
      {"posix root with label", "/  rootfs", false, false, "/"},
      {"posix one blank is part of the path", "/mnt/my disc  LABEL", false, false, "/mnt/my disc"},
      {"posix trailing separator dropped", "/media/usno/", false, false, "/media/usno"},
      {"typed path trimmed", "  /data/usno  \t", false, true, "/data/usno"},
      {"typed path keeps two blanks inside", "/data/usno  copy", false, true, "/data/usno  copy"},
      {"typed trailing separators dropped", " /data/usno/// ", false, true, "/data/usno"},
      {"typed root stays root", "/", false, true, "/"},
      {"typed relative folder", "catalogue", false, true, "catalogue"},
      {"typed non-ASCII folder in UTF-8", QString::fromUtf8("/data/\xc3\xa9toiles"), false, true,
       "/data/\xc3\xa9toiles"},
      {"typed nothing", "   ", false, true, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DriveSpecOf(c.text, c.windowsStyle, c.typed), c.expected) << c.name;
}

// --- The dialog ----------------------------------------------------------------------------

struct ListCase {
  const char* name;
  DriveList drives;
  std::string initialSpec;  // what "Ok!" stores without touching the list
  int labelledEntry;        // an entry that carries a volume label
  std::string labelledSpec;
};

std::vector<ListCase> ListCases() {
  return {
      {"windows", {{"a:", "c: [SYSTEM]", "d: [USNO SA1.0]", "e:"}, 1, false}, "c:", 2, "d:"},
      {"posix",
       {{"/", "/media/cdrom  USNO_SA1", "/home/star/work"}, 2, true},
       "/home/star/work",
       1,
       "/media/cdrom"},
  };
}

// A dialog shown as MainWindow shows it (without the modal loop, which the tests do not need).
struct Shown {
  explicit Shown(const DriveList& drives, std::string root = "unchanged")
      : catalogRoot(std::move(root)), dialog(catalogRoot, drives) {
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  }
  std::string catalogRoot;
  DriveDialog dialog;
};

void ClickOk(DriveDialog& dialog) {
  QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
}

// Moves the list's selection with the arrow keys, as a user does from the keyboard.
void Choose(QComboBox& list, int index) {
  list.setFocus();
  while (list.currentIndex() < index) QTest::keyClick(&list, Qt::Key_Down);
  while (list.currentIndex() > index) QTest::keyClick(&list, Qt::Key_Up);
  ASSERT_EQ(list.currentIndex(), index);
}

// Replaces the text of the editable list by typing it, or by pasting it.
void Type(QComboBox& list, const QString& text, bool paste = false) {
  ASSERT_NE(list.lineEdit(), nullptr);
  list.lineEdit()->selectAll();
  QTest::keyClick(list.lineEdit(), Qt::Key_Delete);
  if (paste) {
    QGuiApplication::clipboard()->setText(text);
    QTest::keySequence(list.lineEdit(), QKeySequence::Paste);
  } else {
    QTest::keyClicks(list.lineEdit(), text);
  }
  ASSERT_EQ(list.currentText(), text);
}

TEST(DriveDialog, OkStoresTheDriveOfTheSelectedEntry) {
  for (const auto& c : ListCases()) {
    // Untouched, "Ok!" stores the list's initial entry, which need not be the start value;
    // an entry with a volume label gives only its drive or folder.
    const struct {
      const char* what;
      int choose;  // -1: the list is not touched
      std::string stored;
    } rows[] = {{"untouched", -1, c.initialSpec},
                {"labelled entry", c.labelledEntry, c.labelledSpec}};
    for (const auto& row : rows) {
      Shown shown(c.drives);
      EXPECT_EQ(shown.dialog.driveList.currentIndex(), c.drives.initial) << c.name;
      if (row.choose >= 0) Choose(shown.dialog.driveList, row.choose);
      ClickOk(shown.dialog);
      EXPECT_EQ(shown.catalogRoot, row.stored) << c.name << ", " << row.what;
      EXPECT_FALSE(shown.dialog.isVisible()) << c.name << ", " << row.what;
    }
  }
}

TEST(DriveDialog, ChangingTheSelectionAloneStoresNothing) {
  for (const auto& c : ListCases()) {
    Shown shown(c.drives);
    Choose(shown.dialog.driveList, c.labelledEntry);
    EXPECT_EQ(shown.catalogRoot, "unchanged") << c.name;
    EXPECT_TRUE(shown.dialog.isVisible()) << c.name;
  }
}

TEST(DriveDialog, ListIsEditableOnlyForFolders) {
  for (const auto& c : ListCases()) {
    std::string root;
    DriveDialog dialog(root, c.drives);
    EXPECT_EQ(dialog.driveList.isEditable(), c.drives.editable) << c.name;
    ASSERT_EQ(dialog.driveList.count(), c.drives.entries.size()) << c.name;
    for (int i = 0; i < dialog.driveList.count(); ++i)
      EXPECT_EQ(dialog.driveList.itemText(i), c.drives.entries[i]) << c.name;
  }
}

TEST(DriveDialog, TypedFolderIsStoredTrimmed) {
  struct Case {
    QString typed;
    bool pasted;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {"  /srv/usno copy/  ", false, "/srv/usno copy"},
      {"/srv/two  blanks", false, "/srv/two  blanks"},
      {"\t/media/cdrom  ", true, "/media/cdrom"},
  };
  for (const auto& c : cases) {
    Shown shown(ListCases()[1].drives);
    Type(shown.dialog.driveList, c.typed, c.pasted);
    ClickOk(shown.dialog);
    EXPECT_EQ(shown.catalogRoot, c.stored) << c.typed.toStdString();
    // Typing adds nothing to the list of drives.
    EXPECT_EQ(shown.dialog.driveList.count(), 3);
  }
}

TEST(DriveDialog, TypedFolderThatDoesNotExistIsStoredAndNotCreated) {
  TempDir dir;
  const std::filesystem::path missing = dir.path() / "no" / "such folder";
  Shown shown(ListCases()[1].drives);
  Type(shown.dialog.driveList, QString::fromStdString(missing.string()));
  ClickOk(shown.dialog);
  EXPECT_EQ(shown.catalogRoot, missing.string());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "no"));
}

TEST(DriveDialog, ClosingThroughTheFrameChangesNothing) {
  for (const auto& c : ListCases()) {
    Shown shown(c.drives, "e:");
    Choose(shown.dialog.driveList, c.labelledEntry);
    QSignalSpy rejected(&shown.dialog, &QDialog::rejected);
    EXPECT_TRUE(shown.dialog.close()) << c.name;
    EXPECT_FALSE(shown.dialog.isVisible()) << c.name;
    EXPECT_EQ(rejected.count(), 1) << c.name;
    EXPECT_EQ(shown.catalogRoot, "e:") << c.name;
  }
}

TEST(DriveDialog, EscapeDoesNothingAndEnterOnlyOnTheFocusedButton) {
  for (const auto& c : ListCases()) {
    Shown shown(c.drives);
    shown.dialog.okButton.setFocus();
    QTest::keyClick(&shown.dialog.okButton, Qt::Key_Escape);
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
      QTest::keyClick(&shown.dialog.driveList, key);
      QTest::keyClick(&shown.dialog, key);
      EXPECT_TRUE(shown.dialog.isVisible()) << c.name << " key " << key;
      EXPECT_EQ(shown.catalogRoot, "unchanged") << c.name << " key " << key;
    }
    EXPECT_FALSE(shown.dialog.okButton.isDefault()) << c.name;
    EXPECT_FALSE(shown.dialog.okButton.autoDefault()) << c.name;
  }
  // Space, Return and the keypad's Enter on the focused button each press it.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } presses[] = {{Qt::Key_Space, {}}, {Qt::Key_Return, {}}, {Qt::Key_Enter, Qt::KeypadModifier}};
  for (const auto& c : ListCases()) {
    for (const auto& press : presses) {
      Shown shown(c.drives);
      shown.dialog.okButton.setFocus();
      QTest::keyClick(&shown.dialog.okButton, press.key, press.modifiers);
      EXPECT_EQ(shown.catalogRoot, c.initialSpec) << c.name << " key " << press.key;
      EXPECT_FALSE(shown.dialog.isVisible()) << c.name << " key " << press.key;
    }
  }
}

TEST(DriveDialog, SelectionSurvivesHiding) {
  for (const auto& c : ListCases()) {
    Shown shown(c.drives);
    Choose(shown.dialog.driveList, c.labelledEntry);
    ClickOk(shown.dialog);
    shown.catalogRoot = "unchanged";
    shown.dialog.show();
    EXPECT_EQ(shown.dialog.driveList.currentIndex(), c.labelledEntry) << c.name;
    ClickOk(shown.dialog);
    EXPECT_EQ(shown.catalogRoot, c.labelledSpec) << c.name;
  }
  // A typed folder too, even when the dialog was left through its frame.
  Shown shown(ListCases()[1].drives);
  Type(shown.dialog.driveList, "/srv/usno");
  shown.dialog.close();
  shown.dialog.show();
  EXPECT_EQ(shown.dialog.driveList.currentText(), "/srv/usno");
  ClickOk(shown.dialog);
  EXPECT_EQ(shown.catalogRoot, "/srv/usno");
}

TEST(DriveDialog, FocusStartsOnOkThenMovesToTheList) {
  for (const auto& c : ListCases()) {
    Shown shown(c.drives);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.dialog)) << c.name;
    EXPECT_EQ(QApplication::focusWidget(), &shown.dialog.okButton) << c.name;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr) << c.name;
    // The editable list takes the focus in its text field, which belongs to it.
    EXPECT_TRUE(next == &shown.dialog.driveList || next->parentWidget() == &shown.dialog.driveList)
        << c.name;
    EXPECT_EQ(shown.dialog.prompt.focusPolicy(), Qt::NoFocus) << c.name;
  }
}

TEST(DriveDialog, LaidOutAsItsTableInTwips) {
  std::string root;
  DriveDialog dialog(root, ListCases()[1].drives);
  EXPECT_EQ(dialog.windowTitle(), "Drive");
  // Twips / 15: Left 3210, Top 3045, client 3795 x 1425.
  EXPECT_EQ(dialog.pos(), QPoint(214, 203));
  EXPECT_EQ(dialog.size(), QSize(253, 95));
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  struct Control {
    const char* name;
    QWidget* widget;
    QRect pixels;
  };
  const std::vector<Control> controls = {
      {"Label1", &dialog.prompt, {8, 8, 233, 33}},       // 120 120 3495 495
      {"Drive1", &dialog.driveList, {16, 56, 121, 21}},  // 240 840 1815 315
      {"okdrive", &dialog.okButton, {176, 56, 65, 25}},  // 2640 840 975 375
  };
  for (const auto& control : controls) {
    EXPECT_EQ(control.widget->geometry(), control.pixels) << control.name;
    EXPECT_EQ(control.widget->parentWidget(), &dialog) << control.name;
    EXPECT_EQ(dialog.findChild<QWidget*>(control.name), control.widget) << control.name;
  }
  EXPECT_EQ(dialog.objectName(), "Torvex2");
  EXPECT_EQ(dialog.okButton.text(), "Ok!");
  EXPECT_EQ(dialog.prompt.text(), "In which drive is located the USNO-SA1.0 catalog?");
}

// The prompt breaks between words, never after the hyphen of "USNO-SA1.0", on two lines in
// Arial's widths; a wider face standing in for Arial still gets two lines, drawn smaller.
TEST(DriveDialog, ThePromptBreaksBetweenWordsOnTwoLines) {
  std::string root;
  DriveDialog dialog(root, ListCases().front().drives);
  const QString prompt = dialog.prompt.text();
  // Drawn in Arial or a face of Arial's widths: neither a stand-in of other widths nor, where
  // the platform finds no font at all, boxes one em wide.
  const QString face = QFontInfo(dialog.prompt.font()).family();
  EXPECT_TRUE(face == "Arial" || face == "Liberation Sans" || face == "Arimo")
      << "drawn in \"" << face.toStdString() << "\"";
  for (const char* family : {"Arial", "Liberation Sans", "DejaVu Sans", "DejaVu Serif"}) {
    SCOPED_TRACE(family);
    QFont font = dialog.prompt.font();
    font.setFamilies({QString::fromLatin1(family)});
    dialog.prompt.setFont(font);
    const QStringList lines = dialog.prompt.lines();
    EXPECT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines.join(QLatin1Char(' ')), prompt);
    EXPECT_TRUE(lines.join(QLatin1Char('|')).contains(QStringLiteral("USNO-SA1.0")));
    const QFontMetrics metrics(dialog.prompt.drawnFont());
    EXPECT_LE(lines.size() * metrics.height(), dialog.prompt.height());
    for (const QString& line : lines)
      EXPECT_LE(metrics.horizontalAdvance(line), dialog.prompt.width()) << line.toStdString();
  }
}

TEST(DriveDialog, ColoursAndFontsAsDocumented) {
  std::string root;
  for (const auto& c : ListCases()) {
    DriveDialog dialog(root, c.drives);
    EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(255, 255, 224)) << c.name;
    EXPECT_TRUE(dialog.autoFillBackground()) << c.name;

    const QFont prompt = dialog.prompt.font();
    EXPECT_EQ(prompt.family(), "Arial") << c.name;
    EXPECT_DOUBLE_EQ(prompt.pointSizeF(), 9.75) << c.name;
    EXPECT_TRUE(prompt.italic()) << c.name;
    EXPECT_FALSE(prompt.bold()) << c.name;
    EXPECT_EQ(dialog.prompt.palette().color(QPalette::WindowText), QColor(0, 0, 192)) << c.name;
    EXPECT_EQ(dialog.prompt.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << c.name;
    EXPECT_TRUE(dialog.prompt.wordWrap()) << c.name;

    // Cyan with blue text, whether drawn as a drop-down button or as a text field.
    const QPalette list = dialog.driveList.palette();
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button})
      EXPECT_EQ(list.color(role), QColor(0, 255, 255)) << c.name << " role " << role;
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText})
      EXPECT_EQ(list.color(role), QColor(0, 0, 192)) << c.name << " role " << role;
    if (dialog.driveList.lineEdit() != nullptr) {
      const QPalette field = dialog.driveList.lineEdit()->palette();
      EXPECT_EQ(field.color(QPalette::Base), QColor(0, 255, 255)) << c.name;
      EXPECT_EQ(field.color(QPalette::Text), QColor(0, 0, 192)) << c.name;
    }

    for (QWidget* control :
         {static_cast<QWidget*>(&dialog.driveList), static_cast<QWidget*>(&dialog.okButton)}) {
      EXPECT_EQ(control->font().family(), "MS Sans Serif") << c.name;
      EXPECT_DOUBLE_EQ(control->font().pointSizeF(), 8.25) << c.name;
      EXPECT_TRUE(control->font().bold()) << c.name;
    }
  }
}

// The drive list's whole face is cyan, not only the part behind its text: every pixel inside
// its frame, up to the arrow's button, is cyan or the blue of its text (both without red),
// under each style the program may be drawn in.
TEST(DriveDialog, TheWholeFaceOfTheListIsCyan) {
  std::string root;
  for (const char* styleName : {"", "Fusion", "Windows"}) {
    std::unique_ptr<QStyle> style(*styleName ? QStyleFactory::create(styleName) : nullptr);
    for (const auto& c : ListCases()) {
      SCOPED_TRACE(std::string(styleName) + " " + c.name);
      DriveDialog dialog(root, c.drives);
      if (style) {
        dialog.driveList.setStyle(style.get());
        if (dialog.driveList.lineEdit() != nullptr)
          dialog.driveList.lineEdit()->setStyle(style.get());
      }
      const QImage face = dialog.driveList.grab().toImage();
      QStyleOptionComboBox option;
      option.initFrom(&dialog.driveList);
      option.editable = dialog.driveList.isEditable();
      const QRect arrow = dialog.driveList.style()->subControlRect(
          QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &dialog.driveList);
      const int frame = std::max(1, dialog.driveList.style()->pixelMetric(
                                        QStyle::PM_ComboBoxFrameWidth, &option, &dialog.driveList));
      QRect inside = face.rect().adjusted(frame + 1, frame + 1, -frame - 1, -frame - 1);
      if (arrow.isValid()) inside.setRight(std::min(inside.right(), arrow.left() - 2));
      int notCyan = 0;
      QPoint first;
      for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
          if (face.pixelColor(x, y).red() != 0 && notCyan++ == 0) first = QPoint(x, y);
      EXPECT_EQ(notCyan, 0) << "first at " << first.x() << "," << first.y() << " of "
                            << inside.width() << "x" << inside.height();
      if (style) {
        dialog.driveList.setStyle(nullptr);
        if (dialog.driveList.lineEdit() != nullptr) dialog.driveList.lineEdit()->setStyle(nullptr);
      }
    }
  }
}

TEST(DriveDialog, PromptWrapsOntoTwoLines) {
  std::string root;
  DriveDialog dialog(root, ListCases()[0].drives);
  const QFontMetrics metrics(dialog.prompt.font());
  const QRect text =
      metrics.boundingRect(QRect(QPoint(0, 0), dialog.prompt.size()),
                           Qt::TextWordWrap | dialog.prompt.alignment(), dialog.prompt.text());
  const int lines = (text.height() + metrics.lineSpacing() / 2) / metrics.lineSpacing();
  EXPECT_EQ(lines, 2);
  EXPECT_LE(text.height(), dialog.prompt.height());
  EXPECT_LE(text.width(), dialog.prompt.width());
}

TEST(DriveDialog, CarriesTheIconOfTheWindowThatOpensIt) {
  QWidget mainWindow;
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::red);
  mainWindow.setWindowIcon(QIcon(pixmap));
  std::string root;
  DriveDialog dialog(root, ListCases()[0].drives, &mainWindow);
  EXPECT_EQ(dialog.windowIcon().cacheKey(), mainWindow.windowIcon().cacheKey());
  EXPECT_TRUE(dialog.isWindow());
}

TEST(DriveDialog, Screenshot) {
  for (const auto& c : ListCases()) {
    Shown shown(c.drives);
    const QPixmap shot = shown.dialog.grab();
    EXPECT_EQ(shot.deviceIndependentSize().toSize(), QSize(253, 95)) << c.name;
    const QString file =
        QStringLiteral(ZARNAK_SCREENSHOT_DIR "/drive_dialog-%1.png").arg(QString::fromUtf8(c.name));
    EXPECT_TRUE(shot.save(file)) << file.toStdString();
  }
}

}  // namespace
}  // namespace zarnak::testing

namespace zarnak::testing {
namespace {

// The share of the pixels of `box` in `image` that are exactly `colour`.
double ShareOf(const QImage& image, const QRect& box, const QColor& colour) {
  int same = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) same += image.pixelColor(x, y) == colour;
  return static_cast<double>(same) / (box.width() * box.height());
}

// The drive list is cyan, flat, as a drop-down list (Windows) and as a field (POSIX), under the
// Linux style and the Windows style; the prompt is blue on the dialog's light yellow. The
// drop-down is as wide as its longest entry, and the field's tool tip is the whole text.
TEST(DriveDialog, ColoursFlatUnderEveryStyleAndLongFoldersShown) {
  const QString before = QApplication::style()->name();
  for (const char* style : {"Fusion", "Windows"}) {
    QApplication::setStyle(QStyleFactory::create(QString::fromLatin1(style)));
    for (const auto& c : ListCases()) {
      SCOPED_TRACE(std::string(style) + " " + c.name);
      Shown shown(c.drives);
      const QImage image = shown.dialog.grab().toImage();
      // Inside the list's frame, above its text and left of its arrow: the face of the list,
      // or of the field.
      const QRect list = shown.dialog.driveList.geometry();
      const QRect face(list.left() + 4, list.top() + 3, list.width() - 28, 2);
      EXPECT_EQ(ShareOf(image, face, QColor(0, 255, 255)), 1.0);
      EXPECT_EQ(image.pixelColor(4, 4), QColor(255, 255, 224));
      EXPECT_GT(ShareOf(image, shown.dialog.prompt.geometry(), QColor(0, 0, 192)), 0.0);
    }
  }
  QApplication::setStyle(QStyleFactory::create(before));

  const QString longFolder = QStringLiteral("/home/star/catalogues/usno-sa1.0/a copy of the disc");
  std::string root;
  DriveDialog dialog(root, {{"/", longFolder}, 0, true});
  EXPECT_EQ(dialog.driveList.toolTip(), "/");
  dialog.driveList.setCurrentIndex(1);
  EXPECT_EQ(dialog.driveList.toolTip(), longFolder);
  EXPECT_GE(dialog.driveList.view()->minimumWidth(),
            QFontMetrics(dialog.driveList.font()).horizontalAdvance(longFolder));
  EXPECT_GT(dialog.driveList.view()->minimumWidth(), dialog.driveList.width());
}

// The dialog opens on the catalogue's place in force, so that "Ok!" on an untouched list keeps
// it: the entry of its drive or mount point, or the folder as an entry of its own (the folder
// the program was started on); a place the system lacks leaves the list's own selection.
TEST(DriveDialog, OpensOnThePlaceInForce) {
  TempDir dir;
  const std::filesystem::path folder = dir.path() / "usno  sa1";
  std::filesystem::create_directory(folder);
  const std::string missing = (dir.path() / "not here").string();
  const DriveList windows = ListCases()[0].drives;
  const DriveList posix = ListCases()[1].drives;
  const QString shownFolder = QString::fromStdString(folder.string());
  struct Case {
    const char* name;
    DriveList drives;
    std::string root;
    QString selected;    // the entry shown
    int entries;         // entries in the list
    std::string stored;  // what "Ok!" on the untouched list stores
  };
  const std::vector<Case> cases = {
      {"windows drive", windows, "e:", "e:", 4, "e:"},
      {"windows drive with a label", windows, "d:", "d: [USNO SA1.0]", 4, "d:"},
      {"windows drive in capitals", windows, "E:", "e:", 4, "e:"},
      {"windows folder", windows, folder.string(), shownFolder, 5, folder.string()},
      {"windows drive the system lacks", windows, "q:", "c: [SYSTEM]", 4, "c:"},
      {"windows folder that is gone", windows, missing, "c: [SYSTEM]", 4, "c:"},
      {"posix mount point", posix, "/media/cdrom", "/media/cdrom  USNO_SA1", 3, "/media/cdrom"},
      {"posix root", posix, "/", "/", 3, "/"},
      {"posix folder", posix, folder.string(), shownFolder, 4, folder.string()},
      {"posix folder that is gone", posix, missing, "/home/star/work", 3, "/home/star/work"},
  };
  for (const auto& c : cases) {
    Shown shown(c.drives, c.root);
    EXPECT_EQ(shown.dialog.driveList.currentText(), c.selected) << c.name;
    EXPECT_EQ(shown.dialog.driveList.count(), c.entries) << c.name;
    ClickOk(shown.dialog);
    EXPECT_EQ(shown.catalogRoot, c.stored) << c.name;
  }
}

}  // namespace
}  // namespace zarnak::testing

// The result list's model and view: rows drawn from the row store, announced once per zone,
// scrolled by whole rows, one row selectable.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "app/copied_rows.h"
#include "app/star_list_model.h"
#include "app/star_list_view.h"
#include "export/list_writer.h"
#include "tests/app/app_fixture.h"

namespace zarnak {
namespace {

using testing::FixtureRows;
using testing::FixtureWindow;
using testing::ProgramWindow;
using testing::RaOfHours;
using testing::SpdOfDec;
using testing::Star;
using testing::TempDir;

TEST(StarList, ASearchInsertsEachZonesRowsInOneStep) {
  FixtureWindow w;
  QSignalSpy inserted(&w.form.listModel(), &QAbstractItemModel::rowsInserted);
  w.form.ReadCatalogClicked();

  const int expected[][2] = {{0, 1}, {2, 4}, {5, 6}};  // first and last row of each zone
  ASSERT_EQ(inserted.count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(inserted[i][1].toInt(), expected[i][0]) << i;
    EXPECT_EQ(inserted[i][2].toInt(), expected[i][1]) << i;
  }
}

TEST(StarList, ModelRowsAreTheStoredRecordsFormatted) {
  RowStore rows;
  StarListModel model(rows, ',');
  EXPECT_EQ(model.rowCount(), 0);
  const ZoneRecord records[] = {Star(1000, 2000, 123, 261), Star(5, 7, 999, 10)};
  rows.Append(records, 2);
  EXPECT_EQ(model.rowCount(), 0);  // until the rows are announced
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  model.AnnounceAppendedRows();
  model.AnnounceAppendedRows();  // nothing new: no second insertion
  EXPECT_EQ(inserted.count(), 1);
  ASSERT_EQ(model.rowCount(), 2);
  for (int row = 0; row < 2; ++row) {
    char text[kStarRowLength];
    FormatStarRowTo(text, records[row], ',');
    const QString expected = QString::fromLatin1(text, kStarRowLength);
    EXPECT_EQ(model.data(model.index(row)).toString(), expected);
    EXPECT_EQ(model.RowText(row), expected);
    EXPECT_FALSE(model.flags(model.index(row)) & Qt::ItemIsEditable);
  }
  EXPECT_FALSE(model.data(model.index(2)).isValid());
  EXPECT_FALSE(model.data(model.index(0), Qt::EditRole).isValid());

  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  model.Clear();
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(rows.size(), 0u);
}

TEST(StarList, AStoreEmptiedBehindTheModelsBackResetsIt) {
  RowStore rows;
  StarListModel model(rows, '.');
  rows.Append(Star(1, 1));
  model.AnnounceAppendedRows();
  rows.Clear();
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  model.AnnounceAppendedRows();
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(model.rowCount(), 0);
}

// A list of many rows, filled through the model as the search fills it.
struct LongList {
  explicit LongList(int count) : model(rows, '.') {
    for (int i = 0; i < count; ++i) rows.Append(Star(static_cast<std::uint32_t>(i), 100));
    model.AnnounceAppendedRows();
    view.resize(329, 226);
    view.setModel(&model);
    view.show();
  }
  RowStore rows;
  StarListModel model;
  StarListView view;
};

TEST(StarList, ScrollsByWholeRowsToTheLastRow) {
  LongList list(100000);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.view));
  QScrollBar* bar = list.view.verticalScrollBar();
  const int visible = list.view.visibleRows();
  EXPECT_GT(visible, 5);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100000 - visible);  // one step of the bar is one row
  EXPECT_EQ(bar->pageStep(), visible);

  list.view.setFocus();
  QTest::keyClick(&list.view, Qt::Key_End);
  EXPECT_EQ(list.view.currentRow(), 99999);
  EXPECT_EQ(list.view.topRow(), 100000 - visible);
  QTest::keyClick(&list.view, Qt::Key_Home);
  EXPECT_EQ(list.view.currentRow(), 0);
  EXPECT_EQ(list.view.topRow(), 0);
  QTest::keyClick(&list.view, Qt::Key_PageDown);
  EXPECT_EQ(list.view.currentRow(), visible);
  QTest::keyClick(&list.view, Qt::Key_Down);
  QTest::keyClick(&list.view, Qt::Key_Down);
  QTest::keyClick(&list.view, Qt::Key_Up);
  EXPECT_EQ(list.view.currentRow(), visible + 1);
  EXPECT_EQ(list.view.topRow(), 3);  // the current row is kept on screen, at the bottom
}

TEST(StarList, AClickSelectsOneRowAndNothingMore) {
  LongList list(50);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.view));
  const int height = list.view.rowHeight();
  QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, QPoint(20, 3 * height + 2));
  EXPECT_EQ(list.view.currentRow(), 3);
  QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, QPoint(20, 5 * height + 2));
  EXPECT_EQ(list.view.currentRow(), 5);  // one row at a time
  QTest::mouseDClick(list.view.viewport(), Qt::LeftButton, {}, QPoint(20, 5 * height + 2));
  EXPECT_EQ(list.view.currentRow(), 5);
  EXPECT_EQ(list.model.rowCount(), 50);
  // Below the last row there is nothing to select.
  LongList shortList(2);
  QTest::mouseClick(shortList.view.viewport(), Qt::LeftButton, {}, QPoint(20, 5 * height + 2));
  EXPECT_EQ(shortList.view.currentRow(), -1);
}

// Stars of every kind of row: north and south (between -1 and 0 deg too), reliable and
// unreliable magnitudes, listed with a comma as the decimal symbol.
struct VariedList {
  VariedList() : model(rows, ',') {
    for (std::uint32_t i = 0; i < 30; ++i)
      rows.Append(Star(i * 4'321'987 % (24 * kRaUnitsPerHour), SpdOfDec(-1.0 + i * 0.1) + i * 7,
                       i % 4 == 0 ? 260 : 90 + i, i % 5 == 0 ? 999 : 120 + i));
    model.AnnounceAppendedRows();
    view.resize(329, 226);
    view.setModel(&model);
    view.show();
  }
  // The lines the export writes for the rows, header dropped, each with its CR LF.
  std::vector<std::string> ExportLines() {
    const TempDir dir;
    const WriteOutcome written =
        WriteStarList(dir.File("list.txt"), rows, WriteOptions{',', "\r\n"});
    EXPECT_EQ(written.status, WriteStatus::Written) << written.reason;
    const std::string file = TempDir::ReadFile(dir.File("list.txt"));
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < file.size();) {
      const std::size_t end = file.find("\r\n", at) + 2;
      lines.push_back(file.substr(at, end - at));
      at = end;
    }
    EXPECT_EQ(lines.size(), rows.size() + 1);
    lines.erase(lines.begin());
    return lines;
  }
  QPoint RowPoint(int row) const { return QPoint(20, row * view.rowHeight() + 2); }

  RowStore rows;
  StarListModel model;
  StarListView view;
};

// The usual ways of selecting, each followed by Ctrl+C: the clipboard holds the export's lines
// of the selected rows, in the list's order, without the header.
TEST(StarList, CtrlCCopiesTheSelectedRowsAsTheExportWritesThem) {
  struct Step {
    enum { Click, ShiftClick, CtrlClick, Key } kind;
    int row;
    QKeySequence::StandardKey key = QKeySequence::UnknownKey;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> copied;
  } cases[] = {
      {"click", {{Step::Click, 4}}, {4}},
      {"click then shift+click", {{Step::Click, 2}, {Step::ShiftClick, 6}}, {2, 3, 4, 5, 6}},
      {"shift+click upwards", {{Step::Click, 6}, {Step::ShiftClick, 3}}, {3, 4, 5, 6}},
      {"ctrl+click adds",
       {{Step::Click, 1}, {Step::CtrlClick, 5}, {Step::CtrlClick, 3}},
       {1, 3, 5}},
      {"ctrl+click removes from a range",
       {{Step::Click, 0}, {Step::ShiftClick, 4}, {Step::CtrlClick, 2}},
       {0, 1, 3, 4}},
      {"ctrl+a", {{Step::Click, 3}, {Step::Key, 0, QKeySequence::SelectAll}}, {}},  // all rows
      {"a new click selects one row again",
       {{Step::Key, 0, QKeySequence::SelectAll}, {Step::Click, 7}},
       {7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VariedList list;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.view));
    const std::vector<std::string> lines = list.ExportLines();
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::Click:
          QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, list.RowPoint(step.row));
          break;
        case Step::ShiftClick:
          QTest::mouseClick(list.view.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                            list.RowPoint(step.row));
          break;
        case Step::CtrlClick:
          QTest::mouseClick(list.view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                            list.RowPoint(step.row));
          break;
        case Step::Key:
          QTest::keySequence(&list.view, QKeySequence(step.key));
          break;
      }
    }
    std::string expected;
    if (c.copied.empty()) {
      for (const std::string& line : lines) expected += line;
    } else {
      for (int row : c.copied) expected += lines[static_cast<std::size_t>(row)];
    }
    QApplication::clipboard()->clear();
    QTest::keySequence(&list.view, QKeySequence(QKeySequence::Copy));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
  }
}

// "Copy" on the context menu copies what Ctrl+C copies; with nothing selected it is disabled
// and the clipboard is left alone. Shift+arrows extend the selection from the current row.
TEST(StarList, TheContextMenusCopyAndShiftArrows) {
  VariedList list;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.view));
  const std::vector<std::string> lines = list.ExportLines();
  auto copyAction = [&] {
    std::unique_ptr<QMenu> menu = list.view.contextMenu();
    EXPECT_EQ(menu->actions().size(), 1);
    QAction* copy = menu->actions().front();
    EXPECT_EQ(copy->text(), "Copy");
    return std::make_pair(std::move(menu), copy);
  };
  {
    auto [menu, copy] = copyAction();
    EXPECT_FALSE(copy->isEnabled());
    QApplication::clipboard()->setText(QStringLiteral("before"));
    list.view.copySelection();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
  }
  list.view.setFocus();
  QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, list.RowPoint(5));
  QTest::keyClick(&list.view, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(&list.view, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(list.view.currentRow(), 7);
  EXPECT_EQ(list.view.selection().count(), 3);
  auto [menu, copy] = copyAction();
  EXPECT_TRUE(copy->isEnabled());
  copy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), lines[5] + lines[6] + lines[7]);
  // A right click on a row outside the selection selects it first, inside keeps the selection.
  QTest::mouseClick(list.view.viewport(), Qt::RightButton, {}, list.RowPoint(6));
  EXPECT_EQ(list.view.selection().count(), 3);
  QTest::mouseClick(list.view.viewport(), Qt::RightButton, {}, list.RowPoint(1));
  EXPECT_EQ(list.view.selection().count(), 1);
  EXPECT_TRUE(list.view.selection().contains(1));
}

TEST(StarList, ClearingTheListResetsScrollAndSelection) {
  FixtureWindow w;
  w.form.ReadCatalogClicked();
  w.form.starList.setCurrentRow(6);
  EXPECT_EQ(
      w.form.starList.model()->data(w.form.starList.model()->index(6, 0)).toString().toStdString(),
      FixtureRows()[6]);
  w.form.ClearListClicked();
  EXPECT_EQ(w.form.starList.currentRow(), -1);
  EXPECT_EQ(w.form.starList.topRow(), 0);
  EXPECT_EQ(w.form.starList.verticalScrollBar()->maximum(), 0);
}

// Ctrl+C offers the rows: no text is made until a program asks for it, as bytes (a paste on
// X11) or as a string (Windows' Unicode text), and none is kept once it has been handed over.
TEST(StarList, CtrlCOffersTheRowsAndMakesTheirTextOnlyWhenAsked) {
  VariedList list;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.view));
  std::string expected;
  for (const std::string& line : list.ExportLines()) expected += line;
  QTest::keySequence(&list.view, QKeySequence(QKeySequence::SelectAll));
  QTest::keySequence(&list.view, QKeySequence(QKeySequence::Copy));

  const auto* offer = qobject_cast<const CopiedRows*>(QApplication::clipboard()->mimeData());
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->rowCount(), 30);
  EXPECT_EQ(offer->heldBytes(), 0);
  EXPECT_EQ(offer->formats(), QStringList{"text/plain"});
  EXPECT_EQ(offer->data(QStringLiteral("text/plain")).toStdString(), expected);
  EXPECT_EQ(offer->text().toStdString(), expected);
  EXPECT_TRUE(offer->data(QStringLiteral("text/html")).isEmpty());
  EXPECT_EQ(offer->heldBytes(), 0);
}

// Clear list: a copy of up to kRowsKeptWhenTheListGoes rows stays on the clipboard as text; a
// larger one is taken off it, so that nothing of a whole-sky copy stays in memory.
TEST(StarList, ClearingTheListKeepsASmallCopyAndDropsALargeOne) {
  const struct {
    const char* name;
    std::int64_t rows;
    bool kept;
  } cases[] = {
      {"small", 25, true},
      {"largest kept", kRowsKeptWhenTheListGoes, true},
      {"larger", kRowsKeptWhenTheListGoes + 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramWindow w;
    for (std::int64_t i = 0; i < c.rows; ++i)
      w.form.rows().Append(Star(static_cast<std::uint32_t>(i * 97), SpdOfDec(10), 120, 110));
    w.form.listModel().AnnounceAppendedRows();
    w.form.starList.selectAll();
    w.form.starList.copySelection();
    const std::string copied = QApplication::clipboard()->text().toStdString();
    ASSERT_EQ(copied.size(), static_cast<std::size_t>(c.rows) * (kStarRowLength + 2));
    // Rows at the edges of the store's blocks and of the pieces formatted on every core.
    for (const std::int64_t row : {std::int64_t{0}, std::int64_t{65'535}, std::int64_t{65'536},
                                   std::int64_t{524'287}, std::int64_t{524'288}, c.rows - 1}) {
      if (row >= c.rows) continue;
      const std::size_t at = static_cast<std::size_t>(row) * (kStarRowLength + 2);
      EXPECT_EQ(copied.substr(at, kStarRowLength + 2),
                w.form.listModel().RowText(static_cast<int>(row)).toStdString() + "\r\n")
          << "row " << row;
    }

    QTest::mouseClick(&w.form.clearButton, Qt::LeftButton);
    ASSERT_EQ(w.form.listModel().rowCount(), 0);
    const auto* offer = qobject_cast<const CopiedRows*>(QApplication::clipboard()->mimeData());
    if (c.kept) {
      ASSERT_NE(offer, nullptr);
      EXPECT_EQ(offer->heldBytes(), static_cast<std::int64_t>(copied.size()));
      EXPECT_TRUE(QApplication::clipboard()->text().toStdString() == copied);
    } else {
      EXPECT_EQ(offer, nullptr);
      EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    }
  }
}

// A copy of more rows than can be pasted as text (on Windows, whose clipboard takes a text
// whole) is refused with a message and leaves the clipboard as it was; up to the limit, the rows
// are offered.
TEST(StarList, ACopyTooLargeToPasteIsRefusedWithAMessage) {
  const struct {
    const char* name;
    std::int64_t limit;
    bool offered;
  } cases[] = {{"at the limit", 40, true}, {"over it", 39, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramWindow w;
    for (std::uint32_t i = 0; i < 40; ++i)
      w.form.rows().Append(Star(i * 97, SpdOfDec(10), 120, 110));
    w.form.listModel().AnnounceAppendedRows();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    w.form.starList.setMostRowsCopied(c.limit);
    w.form.starList.selectAll();
    QTest::keySequence(&w.form.starList, QKeySequence(QKeySequence::Copy));
    const auto* offer = qobject_cast<const CopiedRows*>(QApplication::clipboard()->mimeData());
    if (c.offered) {
      ASSERT_NE(offer, nullptr);
      EXPECT_EQ(offer->rowCount(), 40);
      EXPECT_TRUE(w.platform.messages.empty());
    } else {
      EXPECT_EQ(offer, nullptr);
      EXPECT_EQ(QApplication::clipboard()->text(), "before");
      ASSERT_EQ(w.platform.messages.size(), 1u);
      EXPECT_EQ(w.platform.messages[0].text,
                "A copy of 40 rows is too large to paste as text; save them with Create Catalog "
                "instead.");
      EXPECT_EQ(w.platform.messages[0].title, "Copy");
      EXPECT_EQ(w.platform.messages[0].icon, MessageIcon::Exclamation);
    }
  }
}

}  // namespace
}  // namespace zarnak

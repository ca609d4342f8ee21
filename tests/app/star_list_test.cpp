// The result list's model and view: rows drawn from the row store, announced once per zone,
// scrolled by whole rows, one row selectable.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "app/star_list_model.h"
#include "app/star_list_view.h"
#include "tests/app/app_fixture.h"

namespace zarnak {
namespace {

using testing::FixtureRows;
using testing::FixtureWindow;
using testing::MainWindow;
using testing::Star;

TEST(StarList, ASearchInsertsEachZonesRowsInOneStep) {
  FixtureWindow w;
  QSignalSpy inserted(&w.form.listModel(), &QAbstractItemModel::rowsInserted);
  w.form.Command1_Click();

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

TEST(StarList, ClearingTheListResetsScrollAndSelection) {
  FixtureWindow w;
  w.form.Command1_Click();
  w.form.List1.setCurrentRow(6);
  EXPECT_EQ(w.form.List1.model()->data(w.form.List1.model()->index(6, 0)).toString().toStdString(),
            FixtureRows()[6]);
  w.form.Command2_Click();
  EXPECT_EQ(w.form.List1.currentRow(), -1);
  EXPECT_EQ(w.form.List1.topRow(), 0);
  EXPECT_EQ(w.form.List1.verticalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace zarnak

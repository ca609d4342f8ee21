// The view of the result list: a scroll area that draws only the rows on screen, asking the
// model for their text as it paints them, and scrolls by whole rows, so that a list of tens of
// millions of rows costs nothing per row (QListView keeps a position for every row and lays
// them all out again after each insertion).
//
// Rows are selected as in any list: a click selects one row, Shift+click the rows from the
// last clicked one, Ctrl+click adds or removes one row, Ctrl+A selects all; the arrow keys move
// the current row, with Shift extending the selection. The selection is kept as ranges of
// rows, so selecting all of a whole-sky list costs nothing. Ctrl+C, or "Copy" on the context
// menu, offers the selected rows on the clipboard as text, one row a line with the export's line
// ends, made when a program asks for them (app/copied_rows.h). The window may add its own
// entries to the context menu (menuOpening) and hear of each selection the user makes
// (userSelected), to pass it on to other programs.
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/star_list_model.h"

class QAbstractItemModel;
class QMenu;

namespace zarnak {

// Rows selected, as sorted ranges that neither overlap nor touch.
class RowSelection {
 public:
  const std::vector<RowRange>& ranges() const { return ranges_; }
  bool empty() const { return ranges_.empty(); }
  std::int64_t count() const;
  bool contains(int row) const;

  void clear() { ranges_.clear(); }
  // Exactly the rows of `rows`, in any order, repeated or not.
  void assign(std::vector<int> rows);
  // Adds the rows from `a` to `b` (either may be the larger).
  void add(int a, int b);
  // Removes one row.
  void remove(int row);

 private:
  std::vector<RowRange> ranges_;
};

class StarListView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit StarListView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model);
  QAbstractItemModel* model() const { return model_; }

  int rowCount() const;
  int rowHeight() const;
  // The first row on screen, and how many rows fit wholly in the viewport (at least one).
  int topRow() const;
  int visibleRows() const;
  // The x of a character column of a row's text, in the view's own coordinates (the rows are
  // drawn in a proportional face, so the column's place depends on the text before it).
  int columnX(const QString& rowText, int column) const;

  // The current row (the one with the focus mark), or -1 (none).
  int currentRow() const { return current_; }
  // Makes `row` the current row and the only one selected (-1: none).
  void setCurrentRow(int row);
  const RowSelection& selection() const { return selection_; }
  void selectAll();
  // Selects exactly `rows` (rows the list does not have are left out), the first of them in
  // the list the current row, scrolled to. Not a selection of the user's: userSelected is not
  // emitted.
  void selectRows(std::vector<int> rows);
  // Scrolls so that `row` is on screen.
  void scrollToRow(int row);

  // The selected rows' text, one row a line ended by CR LF, as the export writes them.
  QString selectedText() const;
  // Offers selectedText() on the clipboard; nothing when no row is selected. A selection of
  // more rows than mostRowsCopied() is not offered: copyTooLarge says so instead.
  void copySelection();
  std::int64_t mostRowsCopied() const { return mostRowsCopied_; }
  void setMostRowsCopied(std::int64_t rows) { mostRowsCopied_ = rows; }
  // The context menu of the list: "Copy", enabled when rows are selected, and what the
  // window adds on menuOpening.
  std::unique_ptr<QMenu> contextMenu();

 signals:
  // The user changed the selection: a click, a key, Ctrl+A.
  void userSelected();
  // The context menu is being made, its own entries in it.
  void menuOpening(QMenu* menu);
  // A copy of `rows` rows was refused as too large to paste as text.
  void copyTooLarge(std::int64_t rows);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void UpdateScrollRange();
  void RowsInserted();
  void Reset();
  // Moves the current row to `row`: selecting only it, or with `extend` the rows from the
  // anchor to it.
  void MoveTo(int row, bool extend);

  QPointer<QAbstractItemModel> model_;
  int current_ = -1;
  int anchor_ = -1;  // where a Shift+click or Shift+arrow selection starts
  RowSelection selection_;
  std::int64_t mostRowsCopied_;
};

}  // namespace zarnak

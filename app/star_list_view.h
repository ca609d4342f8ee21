// The view of the result list: a scroll area that draws only the rows on screen, asking the
// model for their text as it paints them, and scrolls by whole rows, so that a list of tens of
// millions of rows costs nothing per row (QListView keeps a position for every row and lays
// them all out again after each insertion). One row can be selected at a time, with the mouse
// or the arrow keys; nothing else reacts to the selection.
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>

class QAbstractItemModel;

namespace zarnak {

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
  // The selected row, or -1 (none).
  int currentRow() const { return current_; }
  void setCurrentRow(int row);
  // Scrolls so that `row` is on screen.
  void scrollToRow(int row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void UpdateScrollRange();
  void RowsInserted();
  void Reset();

  QPointer<QAbstractItemModel> model_;
  int current_ = -1;
};

}  // namespace zarnak

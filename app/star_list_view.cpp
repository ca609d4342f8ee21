/*
 * Draws a one-column list of fixed-height rows and handles its selection by mouse and keyboard.
 * The scroll bar counts rows, not pixels, so its value is the top row and its range must be
 * renewed whenever the row count, the height or the font changes. The selection is a list of
 * sorted ranges that neither overlap nor touch, which keeps selecting a very long list cheap.
 * Shift extends from anchor_, while current_ is the row last moved to. Only the mouse and key
 * handlers emit userSelected; selecting through the public setters stays silent.
 */
#include "app/star_list_view.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "app/paste_limit.h"
#include "platform/controls.h"

namespace zarnak {

namespace {
constexpr int kTextIndent = 2;  // pixels between the left edge and a row's text
}

std::int64_t RowSelection::count() const {
  std::int64_t rows = 0;
  for (const RowRange& range : ranges_) rows += range.last - range.first + 1;
  return rows;
}

bool RowSelection::contains(int row) const {
  // The first range that ends at or after the row.
  const auto it = std::lower_bound(ranges_.begin(), ranges_.end(), row,
                                   [](const RowRange& range, int r) { return range.last < r; });
  // With ranges 2-4 and 8-9, row 6 finds 8-9, which begins after it, so it is not selected.
  return it != ranges_.end() && it->first <= row;
}

// Takes the two ends in either order and rebuilds the list in one pass, absorbing each range that
// meets the new one. Adding 5-7 to 2-4 and 8-9 grows the new range to 2-7, then to 2-9, and leaves
// that single range.
void RowSelection::add(int a, int b) {
  RowRange added{std::min(a, b), std::max(a, b)};
  std::vector<RowRange> merged;
  merged.reserve(ranges_.size() + 1);
  bool placed = false;
  for (const RowRange& range : ranges_) {
    // The + 1 makes neighbours count as touching: 2-4 and 5-7 are joined, 2-4 and 6-7 are not.
    if (range.last + 1 < added.first) {
      merged.push_back(range);
    } else if (added.last + 1 < range.first) {
      // The first range wholly after the new one fixes its place; by then it has absorbed all it
      // can, because the ranges are sorted.
      if (!placed) merged.push_back(added);
      placed = true;
      merged.push_back(range);
    } else {  // overlapping or touching: one range
      added.first = std::min(added.first, range.first);
      added.last = std::max(added.last, range.last);
    }
  }
  if (!placed) merged.push_back(added);
  ranges_ = std::move(merged);
}

// Accepts rows in any order and with duplicates: 5, 3, 4, 4, 9 is sorted and becomes 3-5 and 9-9.
void RowSelection::assign(std::vector<int> rows) {
  std::sort(rows.begin(), rows.end());
  ranges_.clear();
  for (const int row : rows) {
    if (!ranges_.empty() && row <= ranges_.back().last + 1)
      ranges_.back().last = std::max(ranges_.back().last, row);
    else
      ranges_.push_back({row, row});
  }
}

// Splits the range that holds the row: taking 5 out of 3-8 leaves 3-4 and 6-8. At an end of the
// range one part remains, for a range of one row none. A row that is not selected changes nothing.
void RowSelection::remove(int row) {
  const auto it = std::lower_bound(ranges_.begin(), ranges_.end(), row,
                                   [](const RowRange& range, int r) { return range.last < r; });
  if (it == ranges_.end() || it->first > row) return;
  // Copied, since erasing invalidates the iterator.
  const RowRange range = *it;
  const auto at = ranges_.erase(it);
  std::vector<RowRange> parts;
  if (range.first < row) parts.push_back({range.first, row - 1});
  if (row < range.last) parts.push_back({row + 1, range.last});
  ranges_.insert(at, parts.begin(), parts.end());
}

StarListView::StarListView(QWidget* parent)
    : QAbstractScrollArea(parent), mostRowsCopied_(MostRowsPastedAsText()) {
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(true);
  viewport()->setBackgroundRole(QPalette::Base);
  verticalScrollBar()->setSingleStep(1);
}

// The old model is disconnected first, so that its signals no longer reach this view. Removal and
// layout changes count as a reset because the selection holds bare row numbers, which would then
// point at other rows.
void StarListView::setModel(QAbstractItemModel* model) {
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  if (model_) {
    connect(model_, &QAbstractItemModel::rowsInserted, this, &StarListView::RowsInserted);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &StarListView::Reset);
    connect(model_, &QAbstractItemModel::modelReset, this, &StarListView::Reset);
    connect(model_, &QAbstractItemModel::layoutChanged, this, &StarListView::Reset);
    connect(model_, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
  }
  Reset();
}

int StarListView::rowCount() const {
  return model_ ? model_->rowCount() : 0;
}

int StarListView::rowHeight() const {
  // At least 1, as other methods divide by it.
  return std::max(1, fontMetrics().height());
}

int StarListView::topRow() const {
  return verticalScrollBar()->value();
}

int StarListView::visibleRows() const {
  // Counts whole rows only; a row cut off at the bottom is not included. Never 0, so paging always
  // moves.
  return std::max(1, viewport()->height() / rowHeight());
}

int StarListView::columnX(const QString& rowText, int column) const {
  return viewport()->x() + kTextIndent + fontMetrics().horizontalAdvance(rowText.left(column));
}

// Makes `row` the only selected row and the start of later extensions. -1 clears the selection and
// leaves the scroll position alone; other rows outside the list are ignored.
void StarListView::setCurrentRow(int row) {
  if (row < -1 || row >= rowCount()) return;
  current_ = row;
  anchor_ = row;
  selection_.clear();
  if (row >= 0) {
    selection_.add(row, row);
    scrollToRow(row);
  }
  viewport()->update();
}

// The current row and the anchor stay as they were, so the arrow keys go on from there.
void StarListView::selectAll() {
  if (rowCount() == 0) return;
  selection_.clear();
  selection_.add(0, rowCount() - 1);
  viewport()->update();
}

void StarListView::selectRows(std::vector<int> rows) {
  const int count = rowCount();
  // Drops rows outside the list, such as the -1 of a failed lookup; if none is left, the selection
  // is cleared.
  std::erase_if(rows, [count](int row) { return row < 0 || row >= count; });
  if (rows.empty()) {
    setCurrentRow(-1);
    return;
  }
  // Read before the vector is moved into the selection below.
  current_ = *std::min_element(rows.begin(), rows.end());
  anchor_ = current_;
  selection_.assign(std::move(rows));
  scrollToRow(current_);
  viewport()->update();
}

void StarListView::MoveTo(int row, bool extend) {
  if (!extend || anchor_ < 0) {
    setCurrentRow(row);
    return;
  }
  current_ = row;
  // The selection is rebuilt from the anchor each time, so it can shrink too: with anchor 10 and
  // current row 13, Shift+Up leaves 10-12.
  selection_.clear();
  selection_.add(anchor_, row);
  scrollToRow(row);
  viewport()->update();
}

// Scrolls no further than needed, and not at all when the row is in full view. With 20 visible
// rows and top row 0, row 25 sets the top to 6, which makes it the last whole row.
void StarListView::scrollToRow(int row) {
  QScrollBar* bar = verticalScrollBar();
  if (row < bar->value())
    bar->setValue(row);
  else if (row >= bar->value() + visibleRows())
    bar->setValue(row - visibleRows() + 1);
}

QString StarListView::selectedText() const {
  const auto* stars = qobject_cast<const StarListModel*>(model_.data());
  if (stars != nullptr) return stars->RowsText(selection_.ranges());
  QString text;
  for (const RowRange& range : selection_.ranges())
    for (int row = range.first; row <= range.last; ++row)
      text += model_->data(model_->index(row, 0)).toString() + QStringLiteral("\r\n");
  return text;
}

void StarListView::copySelection() {
  if (selection_.empty()) return;
  // Above the limit nothing is copied and the clipboard keeps what it had; the signal carries the
  // refused count.
  if (selection_.count() > mostRowsCopied_) {
    emit copyTooLarge(selection_.count());
    return;
  }
  // The list's own rows are offered, their text made when a program asks for it.
  if (auto* stars = qobject_cast<StarListModel*>(model_.data()))
    QApplication::clipboard()->setMimeData(stars->OfferRows(selection_.ranges()));
  else
    QApplication::clipboard()->setText(selectedText());
}

std::unique_ptr<QMenu> StarListView::contextMenu() {
  auto menu = std::make_unique<QMenu>(this);
  QAction* copy = menu->addAction(QStringLiteral("Copy"), this, &StarListView::copySelection);
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(!selection_.empty());
  // Whoever listens can still add entries here, before the menu is shown.
  emit menuOpening(menu.get());
  return menu;
}

void StarListView::UpdateScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  const int page = visibleRows();
  bar->setPageStep(page);
  // The last position shows a full page: 100 rows with 20 visible give a maximum of 80. A list
  // that fits gives 0, which hides the bar.
  bar->setRange(0, std::max(0, rowCount() - page));
}

// Selection, current row and scroll position are kept. That holds for rows added at the end, as
// earlier row numbers do not change.
void StarListView::RowsInserted() {
  // Must be read before the range is updated, or the change from no bar to a bar would go
  // unnoticed.
  const bool barNeededBefore = verticalScrollBar()->maximum() > 0;
  UpdateScrollRange();
  // Qt shows a needed scroll bar only once the event loop runs again, which a search holds
  // until it ends: setting the policy again lays the bar out at once.
  if (!barNeededBefore && verticalScrollBar()->maximum() > 0)
    setVerticalScrollBarPolicy(verticalScrollBarPolicy());
  viewport()->update();
}

void StarListView::Reset() {
  current_ = -1;
  anchor_ = -1;
  selection_.clear();
  UpdateScrollRange();
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

void StarListView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const int height = rowHeight();
  const int rows = rowCount();
  const QRect dirty = event->rect();
  // Only the rows that cross the region to be painted are asked for.
  const int first = topRow() + std::max(0, dirty.top()) / height;
  // bottom() is the last pixel inside the region, so a partly covered row is included. An empty
  // list gives -1 and the loop does not run.
  const int last = std::min(rows - 1, topRow() + dirty.bottom() / height);
  const QPalette& colours = palette();
  for (int row = first; row <= last; ++row) {
    const QRect line(0, (row - topRow()) * height, viewport()->width(), height);
    const bool selected = selection_.contains(row);
    if (selected) painter.fillRect(line, colours.brush(QPalette::Highlight));
    painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(line.adjusted(kTextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     model_->data(model_->index(row, 0)).toString());
    if (row == current_ && hasFocus())
      DrawFocusMark(painter, line,
                    colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
  }
  // With no current row the focus is marked around the whole list.
  if (current_ < 0 && hasFocus())
    DrawFocusMark(painter, viewport()->rect(), colours.color(QPalette::Text));
}

void StarListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRange();
}

// The base class reports the change in scroll bar units, here rows, so nothing is shifted by it;
// the viewport is painted afresh from topRow().
void StarListView::scrollContentsBy(int, int) {
  viewport()->update();
}

void StarListView::mousePressEvent(QMouseEvent* event) {
  const int row = topRow() + event->position().toPoint().y() / rowHeight();
  // A click below the last row leaves the selection as it is.
  if (row >= rowCount()) return;
  const Qt::KeyboardModifiers keys = event->modifiers();
  if (event->button() == Qt::RightButton) {
    // The context menu acts on the selection; a click outside it selects the row first.
    if (!selection_.contains(row)) {
      setCurrentRow(row);
      emit userSelected();
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // Shift selects from the anchor to the clicked row, replacing the selection; with Ctrl as well,
  // the range is added to it. The anchor stays, so a further Shift click measures from the same
  // row.
  if (keys & Qt::ShiftModifier) {
    if (anchor_ < 0) anchor_ = row;
    if (!(keys & Qt::ControlModifier)) selection_.clear();
    selection_.add(anchor_, row);
    current_ = row;
  } else if (keys & Qt::ControlModifier) {
    // Ctrl toggles one row, which becomes current row and anchor even when it was just deselected.
    if (selection_.contains(row))
      selection_.remove(row);
    else
      selection_.add(row, row);
    current_ = row;
    anchor_ = row;
  } else {
    setCurrentRow(row);
  }
  viewport()->update();
  emit userSelected();
}

void StarListView::keyPressEvent(QKeyEvent* event) {
  const int rows = rowCount();
  if (event->matches(QKeySequence::Copy)) {
    event->accept();
    copySelection();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    event->accept();
    selectAll();
    emit userSelected();
    return;
  }
  if (rows == 0) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  // With no current row, movement starts one above the top row shown, so that Down lands on the
  // top row itself: with top row 30, from is 29 and Down goes to 30.
  const int from = current_ < 0 ? topRow() - 1 : current_;
  int to;
  switch (event->key()) {
    case Qt::Key_Up:
      to = std::max(0, from - 1);
      break;
    case Qt::Key_Down:
      to = std::min(rows - 1, from + 1);
      break;
    case Qt::Key_PageUp:
      to = std::max(0, from - visibleRows());
      break;
    case Qt::Key_PageDown:
      // from is -1 when there is no current row and the list is at its top; raising it to 0 makes
      // the page step count from row 0.
      to = std::min(rows - 1, std::max(0, from) + visibleRows());
      break;
    case Qt::Key_Home:
      to = 0;
      break;
    case Qt::Key_End:
      to = rows - 1;
      break;
    default:
      // Keys not used here go to the base class.
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  event->accept();
  MoveTo(to, event->modifiers() & Qt::ShiftModifier);
  emit userSelected();
}

void StarListView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  // exec() blocks until the menu closes, and the temporary pointer keeps the menu alive until
  // then.
  contextMenu()->exec(event->globalPos());
}

void StarListView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // A new font changes the row height, and with it how many rows fit on a page.
  if (event->type() == QEvent::FontChange) UpdateScrollRange();
}

void StarListView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // Focus marks are painted only while the list has focus, so gaining or losing it needs a
  // repaint.
  viewport()->update();
}

void StarListView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

}  // namespace zarnak

#include "app/star_list_view.h"

#include <QAbstractItemModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace zarnak {

namespace {
constexpr int kTextIndent = 2;  // pixels between the left edge and a row's text
}

StarListView::StarListView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(true);
  viewport()->setBackgroundRole(QPalette::Base);
  verticalScrollBar()->setSingleStep(1);
}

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
  return std::max(1, fontMetrics().height());
}

int StarListView::topRow() const {
  return verticalScrollBar()->value();
}

int StarListView::visibleRows() const {
  return std::max(1, viewport()->height() / rowHeight());
}

void StarListView::setCurrentRow(int row) {
  if (row < -1 || row >= rowCount()) return;
  if (row == current_) return;
  current_ = row;
  if (row >= 0) scrollToRow(row);
  viewport()->update();
}

void StarListView::scrollToRow(int row) {
  QScrollBar* bar = verticalScrollBar();
  if (row < bar->value())
    bar->setValue(row);
  else if (row >= bar->value() + visibleRows())
    bar->setValue(row - visibleRows() + 1);
}

void StarListView::UpdateScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  const int page = visibleRows();
  bar->setPageStep(page);
  bar->setRange(0, std::max(0, rowCount() - page));
}

void StarListView::RowsInserted() {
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
  const int last = std::min(rows - 1, topRow() + dirty.bottom() / height);
  const QPalette& colours = palette();
  for (int row = first; row <= last; ++row) {
    const QRect line(0, (row - topRow()) * height, viewport()->width(), height);
    const bool selected = row == current_;
    if (selected) painter.fillRect(line, colours.brush(QPalette::Highlight));
    painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(line.adjusted(kTextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     model_->data(model_->index(row, 0)).toString());
    if (selected && hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      focus.rect = line;
      focus.backgroundColor = colours.color(QPalette::Highlight);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
  }
}

void StarListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRange();
}

void StarListView::scrollContentsBy(int, int) {
  viewport()->update();
}

void StarListView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int row = topRow() + event->position().toPoint().y() / rowHeight();
  if (row < rowCount()) setCurrentRow(row);
}

void StarListView::keyPressEvent(QKeyEvent* event) {
  const int rows = rowCount();
  if (rows == 0) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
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
      to = std::min(rows - 1, std::max(0, from) + visibleRows());
      break;
    case Qt::Key_Home:
      to = 0;
      break;
    case Qt::Key_End:
      to = rows - 1;
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  event->accept();
  setCurrentRow(to);
  scrollToRow(to);
}

void StarListView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateScrollRange();
}

void StarListView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void StarListView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

}  // namespace zarnak

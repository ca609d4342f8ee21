#include "app/star_list_model.h"

#include <algorithm>
#include <climits>

#include "catalog/star_row.h"

namespace zarnak {

StarListModel::StarListModel(RowStore& rows, char decimal, QObject* parent)
    : QAbstractListModel(parent), rows_(rows), decimal_(decimal) {
  AnnounceAppendedRows();
}

int StarListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shown_;
}

QVariant StarListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.column() != 0 || index.row() < 0 ||
      index.row() >= shown_)
    return {};
  return RowText(index.row());
}

Qt::ItemFlags StarListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QString StarListModel::RowText(int row) const {
  char text[kStarRowLength];
  FormatStarRowTo(text, rows_[static_cast<std::size_t>(row)], decimal_);
  return QString::fromLatin1(text, static_cast<qsizetype>(kStarRowLength));
}

QString StarListModel::RowsText(const std::vector<RowRange>& ranges) const {
  constexpr std::size_t kLine = kStarRowLength + 2;
  std::size_t count = 0;
  for (const RowRange& range : ranges)
    count += static_cast<std::size_t>(range.last - range.first + 1);
  // Formatted straight into one Latin-1 buffer, then widened once.
  QByteArray text(static_cast<qsizetype>(count * kLine), Qt::Uninitialized);
  char* out = text.data();
  for (const RowRange& range : ranges) {
    for (int row = range.first; row <= range.last; ++row, out += kLine) {
      FormatStarRowTo(out, rows_[static_cast<std::size_t>(row)], decimal_);
      out[kStarRowLength] = '\r';
      out[kStarRowLength + 1] = '\n';
    }
  }
  return QString::fromLatin1(text);
}

void StarListModel::AnnounceAppendedRows() {
  const int stored = static_cast<int>(std::min<std::size_t>(rows_.size(), INT_MAX));
  if (stored < shown_) {  // emptied behind the model's back: start again from the store
    beginResetModel();
    shown_ = stored;
    endResetModel();
    return;
  }
  if (stored == shown_) return;
  beginInsertRows(QModelIndex(), shown_, stored - 1);
  shown_ = stored;
  endInsertRows();
}

void StarListModel::Clear() {
  beginResetModel();
  rows_.Clear();
  shown_ = 0;
  endResetModel();
}

}  // namespace zarnak

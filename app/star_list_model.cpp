/*
 * Serves the rows of the store to Qt views and as copied text. Views see only the first shown_
 * rows, so rows appended to the store stay hidden until AnnounceAppendedRows raises that count.
 * Text is formatted from the store at each request, which means an offer on the clipboard depends
 * on rows that may go; SettleOffer therefore runs before Clear empties the store and before the
 * model is destroyed.
 */
#include "app/star_list_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <span>

#include "app/copied_rows.h"
#include "catalog/row_text.h"
#include "catalog/star_row.h"

namespace zarnak {

namespace {
// Runs of at least this many rows are formatted on every core.
constexpr std::size_t kRowsForEveryCore = 1 << 16;
}  // namespace

StarListModel::StarListModel(RowStore& rows, char decimal, QObject* parent)
    : QAbstractListModel(parent), rows_(rows), decimal_(decimal) {
  // A store that already holds rows shows them from the start.
  AnnounceAppendedRows();
}

StarListModel::~StarListModel() {
  SettleOffer();
}

// The list is flat: a valid parent is a row, and rows have no children.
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
  return QString::fromLatin1(RowsBytes(ranges));
}

// The buffer starts uninitialised, so its size must match exactly what is written: one line of
// kStarRowLength characters plus CR LF for each row.
QByteArray StarListModel::RowsBytes(const std::vector<RowRange>& ranges) const {
  constexpr std::size_t kLine = kStarRowLength + 2;
  std::size_t count = 0;
  for (const RowRange& range : ranges)
    count += static_cast<std::size_t>(range.last - range.first + 1);
  // Formatted straight into one buffer: long runs of rows on every core, short ones here.
  QByteArray text(static_cast<qsizetype>(count * kLine), Qt::Uninitialized);
  char* out = text.data();
  const auto append = [&out](const char* piece, std::size_t bytes) {
    std::memcpy(out, piece, bytes);
    out += bytes;
    return true;
  };
  RowTextOptions options;
  options.decimal = decimal_;
  options.lineEnd = "\r\n";
  // These two only move forward across the ranges, so the ranges must be in ascending order.
  std::size_t block = 0, blockStart = 0;  // the store's block that holds `first`
  for (const RowRange& range : ranges) {
    std::size_t first = static_cast<std::size_t>(range.first);
    const std::size_t end = static_cast<std::size_t>(range.last) + 1;
    while (first < end) {
      // With blocks of 1000 and 500 rows, first = 1200 stops at block 1 with blockStart 1000, and
      // the run begins 200 records into that block.
      while (blockStart + rows_.Block(block).size() <= first)
        blockStart += rows_.Block(block++).size();
      const std::span<const ZoneRecord> records = rows_.Block(block);
      const std::span<const ZoneRecord> run =
          records.subspan(first - blockStart, std::min(end, blockStart + records.size()) - first);
      // Both branches leave `out` just past what they wrote, so long and short runs can follow
      // each other.
      if (run.size() >= kRowsForEveryCore) {
        WriteRowText(run, options, append);
      } else {
        for (const ZoneRecord& record : run) {
          FormatStarRowTo(out, record, decimal_);
          out[kStarRowLength] = '\r';
          out[kStarRowLength + 1] = '\n';
          out += kLine;
        }
      }
      first += run.size();
    }
  }
  return text;
}

QMimeData* StarListModel::OfferRows(const std::vector<RowRange>& ranges) {
  std::int64_t rows = 0;
  for (const RowRange& range : ranges) rows += range.last - range.first + 1;
  // The offer may outlive the model on the clipboard; then it has nothing more to give.
  auto* offer = new CopiedRows(rows, [model = QPointer<const StarListModel>(this), ranges] {
    return model ? model->RowsBytes(ranges) : QByteArray();
  });
  offer_ = offer;
  return offer;
}

void StarListModel::SettleOffer() {
  if (offer_ == nullptr) return;
  CopiedRows* offer = offer_;
  // Forgotten before it is settled, so a second call finds nothing to do.
  offer_ = nullptr;
  if (offer->Settle()) return;
  // Nothing is left to offer: the clipboard goes empty rather than hold a dead offer.
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Another program or a later copy may have replaced the offer; only our own is cleared.
  if (clipboard->mimeData() == offer) clipboard->clear();
}

void StarListModel::AnnounceAppendedRows() {
  const int stored = static_cast<int>(std::min<std::size_t>(rows_.size(), INT_MAX));
  if (stored < shown_) {  // emptied behind the model's back: start again from the store
    SettleOffer();
    beginResetModel();
    shown_ = stored;
    endResetModel();
    return;
  }
  if (stored == shown_) return;
  // With 100 rows shown and 150 stored, rows 100 to 149 are announced.
  beginInsertRows(QModelIndex(), shown_, stored - 1);
  shown_ = stored;
  endInsertRows();
}

void StarListModel::Clear() {
  // Settling may still format rows, so it comes before the store is emptied.
  SettleOffer();
  beginResetModel();
  rows_.Clear();
  shown_ = 0;
  endResetModel();
}

}  // namespace zarnak

// The result list as a Qt model over the rows kept in a RowStore: one column, one row per
// listed star, the text made by FormatStarRowTo when a view asks for it. The model holds no
// per-row data of its own.
#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <cstddef>
#include <vector>

#include "catalog/row_store.h"

class QMimeData;

namespace zarnak {

class CopiedRows;

// Rows `first` to `last`, both included.
struct RowRange {
  int first, last;
};

class StarListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  StarListModel(RowStore& rows, char decimal, QObject* parent = nullptr);
  ~StarListModel() override;

  // The rows the views have been told of. A view can show at most INT_MAX rows; a longer
  // store keeps its rows (the counter and the export see them all) and shows the first ones.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The text of row `row` (54 characters).
  QString RowText(int row) const;
  // The text of the rows of `ranges`, in their order, each row ended by CR LF as in the export.
  QString RowsText(const std::vector<RowRange>& ranges) const;
  // The same text as bytes, one a character (Latin-1).
  QByteArray RowsBytes(const std::vector<RowRange>& ranges) const;

  // The rows of `ranges` for the clipboard, their text made only when a program asks for it.
  // The model keeps track of the offer: when the list is cleared or goes away, a small copy
  // is made into text and stays on the clipboard, a large one is taken off it.
  QMimeData* OfferRows(const std::vector<RowRange>& ranges);

  // Tells the views of the rows appended to the store since the last call, in one insertion.
  void AnnounceAppendedRows();
  // Empties the store, giving its memory back, and tells the views.
  void Clear();

 private:
  // The rows are about to go: the last offer to the clipboard is settled.
  void SettleOffer();

  RowStore& rows_;
  const char decimal_;
  int shown_ = 0;
  QPointer<CopiedRows> offer_;
};

}  // namespace zarnak

// Rows of the result list on the clipboard, offered rather than handed over: the text is made
// only when a program asks for it, in the form it asks for (bytes for a paste on X11, a string
// for Windows' Unicode text), and dropped again once delivered. A whole-sky copy then costs
// nothing until it is pasted, where a text made at once would hold some 6 GB for as long as the
// clipboard keeps it.
#pragma once

#include <QByteArray>
#include <QMimeData>
#include <cstdint>
#include <functional>

namespace zarnak {

// Up to this many rows are still offered once the list they came from is cleared or goes
// away: their text (56 bytes a row) is then made and kept. A larger copy is taken off the
// clipboard then, rather than held in memory until another program takes the clipboard.
inline constexpr std::int64_t kRowsKeptWhenTheListGoes = 1'000'000;

class CopiedRows : public QMimeData {
  Q_OBJECT

 public:
  // `rows` rows whose text `text` makes when asked; it returns nothing once its list is gone.
  CopiedRows(std::int64_t rows, std::function<QByteArray()> text);

  std::int64_t rowCount() const { return rows_; }
  // Bytes of text held now: none while the rows are only offered.
  std::int64_t heldBytes() const { return static_cast<std::int64_t>(kept_.size()); }

  // The list's rows are about to go. Makes the text of a copy of up to
  // kRowsKeptWhenTheListGoes rows and keeps it; a larger copy offers nothing from now on.
  // Returns whether the copy is still offered.
  bool Settle();

  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  QByteArray Text() const;

  std::int64_t rows_;
  std::function<QByteArray()> text_;  // empty once settled
  QByteArray kept_;                   // the text, once the list has gone
  bool offered_ = true;
};

}  // namespace zarnak

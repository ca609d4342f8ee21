/*
 * Answers paste requests by running the row maker afresh each time until Settle, and from the
 * bytes Settle kept after that.
 */
#include "app/copied_rows.h"

#include <utility>

namespace zarnak {

namespace {
const QString kPlainText = QStringLiteral("text/plain");
}

CopiedRows::CopiedRows(std::int64_t rows, std::function<QByteArray()> text)
    : rows_(rows), text_(std::move(text)) {}

bool CopiedRows::Settle() {
  if (offered_ && kept_.isEmpty() && text_) {
    // The limit is inclusive: 1,000,000 rows are kept as text, 1,000,001 withdraw the offer.
    if (rows_ <= kRowsKeptWhenTheListGoes)
      kept_ = Text();
    else
      offered_ = false;
  }
  // Released only after Text() above has called it; a second Settle then changes nothing and
  // returns the same answer.
  text_ = nullptr;
  return offered_;
}

QByteArray CopiedRows::Text() const {
  if (!kept_.isEmpty()) return kept_;
  if (!text_) return {};
  return text_();
}

QStringList CopiedRows::formats() const {
  if (!offered_) return {};
  return {kPlainText};
}

bool CopiedRows::hasFormat(const QString& mimeType) const {
  return offered_ && mimeType == kPlainText;
}

QVariant CopiedRows::retrieveData(const QString& mimeType, QMetaType type) const {
  if (!hasFormat(mimeType)) return {};
  // The rows are ASCII but for the decimal symbol, one byte of the user's code page.
  if (type.id() == QMetaType::QString) return QString::fromLatin1(Text());
  return Text();
}

}  // namespace zarnak

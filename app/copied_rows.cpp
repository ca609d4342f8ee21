/*
 * Serves list rows as plain text, built from the model on each request until Settle() cuts the tie
 * to it. Settle() must run while the model still has its rows; afterwards a request gets the kept
 * text or nothing.
 */
#include "app/copied_rows.h"

#include <utility>

namespace zarnak {

namespace {
const QString kPlainText = QStringLiteral("text/plain");
}

CopiedRows::CopiedRows(const StarListModel& model, std::vector<RowRange> ranges)
    : model_(&model), ranges_(std::move(ranges)) {
  // Ranges include both ends: 10 to 19 counts 10 rows.
  for (const RowRange& range : ranges_) rows_ += range.last - range.first + 1;
}

bool CopiedRows::Settle() {
  if (offered_ && kept_.isEmpty() && model_ != nullptr) {
    // Text() reads model_ and ranges_, so it runs before they are cleared below; at the limit it
    // keeps 56 MB.
    if (rows_ <= kRowsKeptWhenTheListGoes)
      kept_ = Text();
    else
      offered_ = false;
  }
  model_ = nullptr;
  ranges_.clear();
  return offered_;
}

QByteArray CopiedRows::Text() const {
  if (!kept_.isEmpty()) return kept_;
  if (model_ == nullptr) return {};
  return model_->RowsBytes(ranges_);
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

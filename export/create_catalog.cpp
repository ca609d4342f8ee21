#include "export/create_catalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "export/list_writer.h"
#include "platform/system_text.h"

namespace zarnak {

namespace {

// The banner shown for as long as it lives, so it is hidden again on every way out.
class CreatingBanner {
 public:
  explicit CreatingBanner(ExportScreen& screen) : screen_(screen) {
    screen_.ShowCreatingBanner(true);
  }
  ~CreatingBanner() { screen_.ShowCreatingBanner(false); }
  CreatingBanner(const CreatingBanner&) = delete;
  CreatingBanner& operator=(const CreatingBanner&) = delete;

 private:
  ExportScreen& screen_;
};

// `path` with ".extension" appended when its file name has no extension of its own, as the
// save dialog does with a name typed without one.
QString WithDefaultExtension(const QString& path, const QString& extension) {
  const QFileInfo info(path);
  if (info.fileName().isEmpty() || extension.isEmpty() || !info.suffix().isEmpty()) return path;
  return path + (info.fileName().endsWith(u'.') ? QString() : QStringLiteral(".")) + extension;
}

// The message for a file that could not be written, naming it and the system's reason.
QString WriteFailedText(const QString& path, const QString& reason) {
  return QStringLiteral("The archive \"%1\" could not be created: %2. No file was changed.")
      .arg(QDir::toNativeSeparators(path), reason);
}

}  // namespace

void CreateCatalog(ExportScreen& screen, Platform& platform, SaveFileRequest& saveRequest) {
  QWidget* parent = screen.DialogParent();
  const RowStore& rows = screen.Rows();
  if (rows.empty()) {
    platform.ShowMessage(parent, MessageIcon::Stop, kEmptyListText, kMainWindowErrorTitle);
    return;
  }
  const std::optional<QString> chosen = platform.GetSaveFileName(parent, saveRequest);
  if (!chosen) return;
  const QString path = WithDefaultExtension(*chosen, saveRequest.defaultExtension);
  saveRequest.initialName = path;

  const CreatingBanner banner(screen);
  const std::string systemPath = ToSystemText(path);
  std::optional<WriteOutcome> data = screen.WriteAsData(path, systemPath);
  const WriteOutcome outcome =
      data ? *data : WriteStarList(systemPath, rows, WriteOptions{screen.Decimal(), "\r\n"});
  switch (outcome.status) {
    case WriteStatus::Written:
      break;
    case WriteStatus::InvalidName:
      platform.ShowMessage(parent, MessageIcon::Stop, kInvalidNameText, kMainWindowErrorTitle);
      break;
    case WriteStatus::Failed:
      platform.ShowMessage(parent, MessageIcon::Stop,
                           WriteFailedText(path, FromSystemText(outcome.reason)),
                           kMainWindowErrorTitle);
      break;
  }
}

}  // namespace zarnak

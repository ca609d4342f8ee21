#include "platform/qt_platform.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/drive_list.h"

namespace zarnak {

void QtPlatform::ShowMessage(QWidget* parent, MessageIcon icon, const QString& text,
                             const QString& title) {
  QMessageBox box(icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::Warning, title,
                  text, QMessageBox::Ok, parent);
  box.exec();
}

std::optional<QString> QtPlatform::GetSaveFileName(QWidget* parent,
                                                   const SaveFileRequest& request) {
  QFileDialog dialog(parent, request.title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // An existing file is replaced without a question, as the export has always done.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setNameFilter(request.filter);
  dialog.setDefaultSuffix(request.defaultExtension);
  dialog.selectFile(request.initialName);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.front();
}

DriveList QtPlatform::Drives() { return SystemDriveList(); }

void QtPlatform::Beep() { QApplication::beep(); }

void QtPlatform::SetBusyPointer(bool busy) {
  // One override at a time, so a pointer set twice is still restored by one call.
  if (busy == busy_) return;
  busy_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

}  // namespace zarnak

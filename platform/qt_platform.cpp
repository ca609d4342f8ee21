#include "platform/qt_platform.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStorageInfo>

#include "platform/drive_list.h"
#include "platform/window_layout.h"

namespace zarnak {

namespace {

// Icons and type names from the file's name and kind alone. The usual provider reads a file's
// first bytes to guess its type when the name says nothing, and a file such as /proc/kmsg
// never answers: the dialog's file-information thread waits for ever and the window with it.
class NameOnlyIconProvider : public QFileIconProvider {
 public:
  QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
  QIcon icon(const QFileInfo& info) const override {
    if (info.isRoot()) return icon(Drive);
    return icon(info.isDir() ? Folder : File);
  }
  QString type(const QFileInfo& info) const override {
    if (info.isRoot()) return QApplication::translate("QAbstractFileIconProvider", "Drive");
    if (info.isDir()) return QApplication::translate("QAbstractFileIconProvider", "Folder");
    const QMimeType mime =
        QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
  }
};

// A folder of ordinary files: not one of the system's windows onto the kernel, its processes
// or its devices, where reading a file may block or change the system.
bool IsOrdinaryFolder(const QString& folder) {
  if (!QFileInfo(folder).isDir()) return false;
  static const QStringList kSystemFileSystems = {
      QStringLiteral("proc"),       QStringLiteral("sysfs"),       QStringLiteral("devtmpfs"),
      QStringLiteral("devpts"),     QStringLiteral("debugfs"),     QStringLiteral("tracefs"),
      QStringLiteral("securityfs"), QStringLiteral("cgroup"),      QStringLiteral("cgroup2"),
      QStringLiteral("pstore"),     QStringLiteral("bpf"),         QStringLiteral("configfs"),
      QStringLiteral("efivarfs"),   QStringLiteral("fusectl"),     QStringLiteral("mqueue"),
      QStringLiteral("hugetlbfs"),  QStringLiteral("binfmt_misc"), QStringLiteral("selinuxfs")};
  const QStorageInfo storage(folder);
  return storage.isValid() &&
         !kSystemFileSystems.contains(QString::fromLatin1(storage.fileSystemType()));
}

}  // namespace

void QtPlatform::ShowMessage(QWidget* parent, MessageIcon icon, const QString& text,
                             const QString& title) {
  QMessageBox box(icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::Warning, title,
                  text, QMessageBox::Ok, parent);
  // The program's dialog font, not the system's message font (a serif face where the system
  // has no sans face by the name Qt asks for).
  box.setFont(DialogFont());
  box.exec();
}

std::optional<QString> QtPlatform::GetSaveFileName(QWidget* parent,
                                                   const SaveFileRequest& request) {
  NameOnlyIconProvider icons;
  QFileDialog dialog(parent, request.title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // An existing file is replaced without a question, as the export has always done.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setNameFilters(QStringList{request.filter} + request.moreFilters);
  dialog.setDefaultSuffix(request.defaultExtension);
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
    const qsizetype star = filter.indexOf(QStringLiteral("*."));
    QString extension = star < 0 ? QString() : filter.mid(star + 2);
    if (const qsizetype end = extension.indexOf(QRegularExpression(QStringLiteral("[ ;)]")));
        end >= 0)
      extension.truncate(end);
    dialog.setDefaultSuffix(extension.isEmpty() ? request.defaultExtension : extension);
  });
  dialog.setIconProvider(&icons);
  // The last folder again (or the current one), unless it is gone or is a system folder (the
  // last export may have been tried in /proc): then the home folder, with the last file name.
  const QFileInfo initial(request.initialName);
  if (!IsOrdinaryFolder(initial.absolutePath())) {
    dialog.setDirectory(QDir::home());
    dialog.selectFile(initial.fileName());
  } else {
    dialog.selectFile(request.initialName);
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.front();
}

DriveList QtPlatform::Drives() {
  return SystemDriveList();
}

void QtPlatform::Beep() {
  QApplication::beep();
}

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

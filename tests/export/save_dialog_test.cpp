// The real save dialog of the Create Catalog command (QFileDialog behind the platform seam):
// where it opens, and that it never reads a file to show it.
#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <optional>
#include <string>

#include "platform/qt_platform.h"
#include "tests/support/temp_dir.h"

namespace zarnak::testing {
namespace {

struct SeenDialog {
  QString folder;
  QStringList selected;
  QString typeOfUnnamedPdf;
};

// Opens the real dialog for `initialName`, notes what it shows, and cancels it.
SeenDialog OpenAndCancel(const QString& initialName, const QString& unnamedPdf) {
  SeenDialog seen;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    seen.folder = dialog->directory().absolutePath();
    seen.selected = dialog->selectedFiles();
    seen.typeOfUnnamedPdf = dialog->iconProvider()->type(QFileInfo(unnamedPdf));
    dialog->reject();
  });
  QtPlatform platform;
  const std::optional<QString> chosen = platform.GetSaveFileName(
      nullptr, SaveFileRequest{"Create catalog...", "*.txt", initialName, "txt", {}});
  EXPECT_FALSE(chosen.has_value());
  return seen;
}

TEST(SaveDialog, OpensOnTheLastFolderUnlessItIsASystemFolder) {
  TempDir dir;
  dir.Write("report", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
  const QString folder = QDir::fromNativeSeparators(QString::fromStdString(dir.str()));
  const QString home = QDir::home().absolutePath();
  struct Case {
    const char* name;
    QString initial;
    QString folder;    // where the dialog opens
    QString selected;  // the file it proposes
  };
  const Case cases[] = {
      {"an ordinary folder", folder + "/stars.txt", folder, folder + "/stars.txt"},
      {"the process folder", "/proc/stars.txt", home, home + "/stars.txt"},
      {"a folder inside it", "/proc/self/stars.txt", home, home + "/stars.txt"},
      {"the kernel's objects", "/sys/stars.txt", home, home + "/stars.txt"},
      {"a folder that is gone", folder + "/gone/stars.txt", home, home + "/stars.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.initial.startsWith(QStringLiteral("/sys/")) && !QFileInfo(QStringLiteral("/sys")).isDir())
      continue;  // no /sys on this system
    const SeenDialog seen = OpenAndCancel(c.initial, folder + "/report");
    EXPECT_EQ(seen.folder.toStdString(), c.folder.toStdString());
    EXPECT_EQ(seen.selected.join(u'|').toStdString(), c.selected.toStdString());
    // A file's type comes from its name: the bytes of a file without an extension are not read
    // (those of /proc/kmsg never come).
    EXPECT_FALSE(seen.typeOfUnnamedPdf.contains(QStringLiteral("PDF"), Qt::CaseInsensitive))
        << seen.typeOfUnnamedPdf.toStdString();
  }
}

}  // namespace
}  // namespace zarnak::testing

#include "platform/drive_list.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwctype>
#include <vector>
#else
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#endif

namespace zarnak {

#ifdef _WIN32

namespace {

// The label of the volume in a drive, or nothing when the drive is empty or has none. The
// system's "insert a disk" box is kept away while an empty drive is asked.
QString VolumeLabel(const wchar_t* root) {
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  wchar_t label[MAX_PATH + 1] = {};
  const BOOL ok =
      GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0);
  SetErrorMode(oldMode);
  if (!ok) return {};
  return QString::fromWCharArray(label);
}

}  // namespace

DriveList SystemDriveList() {
  DriveList list;
  list.editable = false;

  // The current drive, to select it first as the standard drive list does.
  wchar_t current = 0;
  const DWORD dirLength = GetCurrentDirectoryW(0, nullptr);
  if (dirLength > 0) {
    std::vector<wchar_t> dir(dirLength + 1);
    if (GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data()) >= 2 && dir[1] == L':')
      current = static_cast<wchar_t>(std::towlower(dir[0]));
  }

  // Every drive letter in use, whether a volume is in the drive or not.
  const DWORD mask = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if ((mask & (DWORD{1} << i)) == 0) continue;
    const wchar_t letter = static_cast<wchar_t>(L'a' + i);
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', 0};
    QString entry = QString(QChar(letter)) + QLatin1Char(':');
    const QString label = VolumeLabel(root);
    if (!label.isEmpty()) entry += QStringLiteral(" [") + label + QLatin1Char(']');
    if (letter == current) list.initial = static_cast<int>(list.entries.size());
    list.entries.push_back(entry);
  }
  return list;
}

#else

DriveList SystemDriveList() {
  DriveList list;
  list.editable = true;

  // The working directory, selected first as the current drive is on Windows. Empty when it
  // has been removed from under the program.
  const QString current = QDir::currentPath();

  // Qt already leaves out the pseudo file systems that cannot hold files (proc, sysfs, the
  // /dev and /run mounts and the like); a volume that is not ready (an empty optical drive)
  // is left out as well, since nothing can be read from its mount point, and so is a single
  // file mounted in place of another (containers do this with /etc/hosts and the like).
  QStringList roots;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady()) continue;
    const QString root = volume.rootPath();
    if (!QFileInfo(root).isDir()) continue;
    if (roots.contains(root)) continue;  // one volume mounted over another, or twice
    roots.push_back(root);
    QString entry = root;
    const QString label = volume.name();
    if (!label.isEmpty()) entry += QStringLiteral("  ") + label;
    if (root == current) list.initial = static_cast<int>(list.entries.size());
    list.entries.push_back(entry);
  }

  // The working directory last, unless it is itself a mount point listed above.
  if (!current.isEmpty() && !roots.contains(current)) {
    list.initial = static_cast<int>(list.entries.size());
    list.entries.push_back(current);
  }
  return list;
}

#endif

}  // namespace zarnak

// The mounted volumes, and the working directory, as the drives of a POSIX system.
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include "platform/drive_list.h"

namespace zarnak {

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

}  // namespace zarnak

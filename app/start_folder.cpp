/*
 * Goes through a folder's readable .cat zone files until one has its .acc partner beside it.
 */
#include "app/start_folder.h"

#include <QDir>
#include <QFileInfo>

namespace zarnak {

bool HoldsZoneFiles(const QString& folder) {
  const QDir dir(folder);
  const QStringList stars =
      dir.entryList({QStringLiteral("zone[0-9][0-9][0-9][0-9].cat")}, QDir::Files | QDir::Readable);
  for (const QString& star : stars) {
    QString index = star;
    // Swaps just the last four characters: zone0412.cat becomes zone0412.acc.
    index.replace(index.size() - 4, 4, QStringLiteral(".acc"));
    if (QFileInfo(dir.filePath(index)).isFile()) return true;
  }
  return false;
}

}  // namespace zarnak

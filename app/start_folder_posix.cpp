/*
 * Tests the working directory with HoldsZoneFiles.
 */
#include <QDir>

#include "app/start_folder.h"

namespace zarnak {

QString StartFolderWithoutArgument() {
  const QString current = QDir::currentPath();
  // QDir would take an empty path for the current directory.
  return !current.isEmpty() && HoldsZoneFiles(current) ? current : QString();
}

}  // namespace zarnak

/*
 * Maps each cause to a Windows error code and returns the system's message for it.
 */
#include <windows.h>

#include "system/windows_text.h"
#include "tests/support/system_reason.h"

namespace zarnak::testing {

std::string SystemReason(Cause cause) {
  switch (cause) {
    case Cause::NoSuchFile:
      return SystemMessage(ERROR_FILE_NOT_FOUND);
    case Cause::NoSuchFolder:
    // A file used as a folder gives the same path error as a missing folder.
    case Cause::FileInPlaceOfFolder:
      return SystemMessage(ERROR_PATH_NOT_FOUND);
    case Cause::FolderInPlaceOfFile:
      return SystemMessage(ERROR_ACCESS_DENIED);
    case Cause::DiskFull:
      break;
  }
  return SystemMessage(ERROR_DISK_FULL);
}

bool HavePosixTools() {
  return false;
}

}  // namespace zarnak::testing

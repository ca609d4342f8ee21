/*
 * Maps each cause to an errno value and returns strerror's words for it.
 */
#include <cerrno>
#include <cstring>

#include "tests/support/system_reason.h"

namespace zarnak::testing {

std::string SystemReason(Cause cause) {
  switch (cause) {
    case Cause::NoSuchFile:
    // A missing folder gives ENOENT too, just like a missing file.
    case Cause::NoSuchFolder:
      return std::strerror(ENOENT);
    case Cause::FileInPlaceOfFolder:
      return std::strerror(ENOTDIR);
    case Cause::FolderInPlaceOfFile:
      return std::strerror(EISDIR);
    case Cause::DiskFull:
      break;
  }
  return std::strerror(ENOSPC);
}

bool HavePosixTools() {
  return true;
}

}  // namespace zarnak::testing

// None: a named pipe or a device has no path in a folder on Windows, a link needs rights a user
// rarely has, and the lockfile's owner and rights are not checked there
// (samp/lockfile_reader.h).
#include "tests/samp/system_lockfiles.h"

namespace zarnak::samp {

SystemLockfiles MakeSystemLockfiles(const testing::TempDir&, const std::string&) {
  return {};
}

}  // namespace zarnak::samp

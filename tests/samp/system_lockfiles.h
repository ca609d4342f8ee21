// Lockfiles for the hub-finding tests that only some systems can make (a named pipe, a link to a
// device, a file that other users may write or that another user owns), each with the message
// that finding the hub by it gives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace zarnak::samp {

struct LockfileCase {
  std::string name;
  std::string path;
  std::string message;  // what HubOfLockfile says; "" when it finds the hub
};

struct SystemLockfiles {
  std::vector<LockfileCase> cases;
  // What the cases need while they run: for a named pipe, a writer that waits for a reader and
  // so ends a read that would wait for one.
  std::shared_ptr<void> keep;
};

// This system's cases, made in `work`; `lockfileText` is a good lockfile's text.
SystemLockfiles MakeSystemLockfiles(const testing::TempDir& work, const std::string& lockfileText);

}  // namespace zarnak::samp

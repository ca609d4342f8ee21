// How writing a list to a file ended: the closed set of outcomes of the writer and of the file
// it writes into.
#pragma once

#include <string>

namespace zarnak {

enum class WriteStatus {
  Written,      // the whole file is in place
  InvalidName,  // the path is not a valid file name (empty, wildcards, control characters,
                // too long); nothing was created
  Failed,       // any other failure (no such folder, write-protected, disk full); `reason` has
                // the system's words; an existing file is as it was, no temporary file is left
};

struct WriteOutcome {
  WriteStatus status = WriteStatus::Written;
  std::string reason;
};

}  // namespace zarnak

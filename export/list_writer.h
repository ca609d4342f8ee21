// Writing the result list to a text file: the header line, then one line per row, each ended by
// CR LF. The file is written beside the target under a temporary name and renamed over it only
// once every byte is written and flushed, so an existing file is replaced whole or not at all.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "catalog/row_store.h"

namespace zarnak {

inline constexpr std::string_view kExportHeader =
    "  R.A. (2000.0)       DEC. (2000.0)     Blue    Red";

enum class WriteStatus {
  Written,      // the whole file is in place
  InvalidName,  // the path is not a valid file name; nothing was created
  Failed,       // any other failure; `reason` has the system's words; nothing was left behind
};

struct WriteOutcome {
  WriteStatus status = WriteStatus::Written;
  std::string reason;
};

struct WriteOptions {
  char decimal = '.';                // the decimal symbol of the rows
  std::string_view lineEnd = "\r\n";
  // Tests only: the write fails as on a full disk once this many bytes have been written.
  std::uint64_t failAfterBytes = std::numeric_limits<std::uint64_t>::max();
};

WriteOutcome WriteStarList(const std::string& path, const RowStore& rows,
                           const WriteOptions& options = {});

}  // namespace zarnak

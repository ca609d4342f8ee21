// Writing the result list to a text file: the header line, then one line per row, each ended by
// CR LF, nothing after the last line end. The rows are formatted straight into one large buffer,
// reserved when the program starts, that goes to the file in big writes. The new file is
// written beside the target (on Linux as a file without a name, so that even a kill leaves
// nothing) and takes its place only once every byte is written and flushed to the disk, so an
// existing file is replaced whole or not at all, and a failure leaves no partial file behind.
// The file replaced keeps its owner, group, mode, extended attributes and access list; one that
// a rename would change (other names, another user's file, a folder that may not be written) is
// written in place with its old bytes copied aside and put back on any failure. A device, a
// FIFO or /dev/stdout is written to as it stands; a link is followed and kept. A
// write-protected file stays protected: it is reported, not renamed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "catalog/row_store.h"
#include "export/write_outcome.h"

namespace zarnak {

inline constexpr std::string_view kExportHeader =
    "  R.A. (2000.0)       DEC. (2000.0)     Blue    Red";

struct WriteOptions {
  char decimal = '.';  // the decimal symbol of the rows
  std::string_view lineEnd = "\r\n";
  // Tests only: the write fails as on a full disk once this many bytes have been written.
  std::uint64_t failAfterBytes = std::numeric_limits<std::uint64_t>::max();
  // Tests only: the temporary file has a name from the start, as where the system cannot make
  // a file without one.
  bool namedTemporary = false;
};

WriteOutcome WriteStarList(const std::string& path, const RowStore& rows,
                           const WriteOptions& options = {});

// Where the bytes of a list go, a large piece at a time: a file being written, or a stream.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False when the bytes could not be written; the writer gives up then.
  virtual bool Write(const char* data, std::size_t size) = 0;
};

// Writes the bytes that `produce` hands its sink to `path`, with the same care as
// WriteStarList: replaced whole or not at all. `produce` returns false when a write failed; the
// outcome then has the system's reason.
WriteOutcome WriteListFile(const std::string& path, const std::function<bool(ByteSink&)>& produce);

}  // namespace zarnak

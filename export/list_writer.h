// Writing the result list to a text file: the header line, then one line per row, each ended by
// CR LF, nothing after the last line end. The rows are formatted straight into one large buffer,
// reserved when the program starts, that goes to the file in big writes. How the file is
// written without ever losing the old one: export/replacement_file.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "catalog/row_store.h"
#include "export/byte_sink.h"
#include "export/write_outcome.h"

namespace zarnak {

struct WriteOptions {
  char decimal = '.';  // the decimal symbol of the rows
  std::string_view lineEnd = "\r\n";
  // Tests only: the write fails as on a full disk once this many bytes have been written.
  std::uint64_t failAfterBytes = std::numeric_limits<std::uint64_t>::max();
  // Tests only: the temporary file has a name from the start, as where the system cannot make
  // a file without one.
  bool namedTemporary = false;
  // Tests only: the program is killed once the old bytes of a file written in place are copied
  // aside (see ReplacementFile).
  bool killWhileCopyingAside = false;
};

WriteOutcome WriteStarList(const std::string& path, const RowStore& rows,
                           const WriteOptions& options = {});

// Writes the bytes that `produce` hands its sink to `path`, with the same care as
// WriteStarList. `produce` returns false when a write failed; the outcome then has the
// system's reason.
WriteOutcome WriteListFile(const std::string& path, const std::function<bool(ByteSink&)>& produce);

// Writes the file that `produce` makes in its sink to `path`, with the same care as
// WriteStarList: replaced whole or left as it was. A device or a FIFO is refused before
// `produce` runs (and a FIFO before it is opened).
WriteOutcome WriteRandomAccessFile(const std::string& path,
                                   const std::function<bool(RandomAccessSink&)>& produce);

}  // namespace zarnak

// Where the bytes of a list, a table or a file go, as their writers see it: a stream written
// front to back (a file being written, standard output, an HTTP answer), or a file written at
// places and read back. The writers of export/list_writer.h give both over a file that replaces
// its target whole; every program has sinks of its own besides.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarnak {

// Where the bytes of a list go, a large piece at a time: a file being written, or a stream.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False when the bytes could not be written; the writer gives up then.
  virtual bool Write(const char* data, std::size_t size) = 0;
};

// Where the bytes of a file go whose writer goes back over them (a FITS table, whose header is
// finished once its rows are counted): writes at a place, and reads of what was written.
class RandomAccessSink {
 public:
  virtual ~RandomAccessSink() = default;
  // False when the bytes could not be written or read; the writer gives up then.
  virtual bool WriteAt(std::uint64_t offset, const char* data, std::size_t size) = 0;
  virtual bool ReadAt(std::uint64_t offset, char* data, std::size_t size) = 0;
};

}  // namespace zarnak

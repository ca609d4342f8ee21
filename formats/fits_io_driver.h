// The way CFITSIO writes into the files of export/: an I/O driver of ours, registered with
// CFITSIO under the prefix "zarnak://", over a RandomAccessSink (the temporary file that takes
// the target's place once whole, export/replacement_file.h). CFITSIO creates the file
// "zarnak://N", N naming the sink, and goes back and forth in it as it does in a file of its
// own; the driver hands each write and read to the sink at CFITSIO's place in the file. Closing
// it closes nothing: the sink's owner flushes it to the disk and renames it over the target.
#pragma once

#include <string>

#include "export/byte_sink.h"

namespace zarnak {

// A sink opened to CFITSIO for as long as this object lives.
class FitsDriverFile {
 public:
  explicit FitsDriverFile(RandomAccessSink& sink);
  ~FitsDriverFile();
  FitsDriverFile(const FitsDriverFile&) = delete;
  FitsDriverFile& operator=(const FitsDriverFile&) = delete;

  // The name for fits_create_file; empty when the driver could not be registered.
  const std::string& url() const { return url_; }

 private:
  int slot_ = -1;
  std::string url_;
};

}  // namespace zarnak

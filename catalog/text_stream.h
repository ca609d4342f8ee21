// A text file read front to back: a regular file, a pipe, a device, or standard input. It is
// read as `cat` reads it, until the end the system reports, whatever size the file claims (a
// file of /proc says 0 and has bytes). On Windows the path goes to the wide-character API and
// standard input is read as bytes, with no line-end translation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zarnak {

class TextStream {
 public:
  // The name that stands for standard input, as a path.
  static constexpr const char* kStandardInput = "-";

  TextStream() = default;
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;
  ~TextStream() { Close(); }

  // Opens `path`, or standard input for "-". False with the system's reason in error(); a
  // folder is refused with ReadOnlyFile's reason for it.
  bool Open(const std::string& path);
  void Close();

  // Up to `size` bytes, fewer when the system hands fewer; 0 at the end; -1 on a failure
  // (reason in error()).
  std::int64_t Read(char* buffer, std::size_t size);

  // A regular file on a disk: it can be opened again and read from its start a second time.
  // Standard input, a pipe or a device cannot.
  bool rereadable() const { return rereadable_; }
  const std::string& error() const { return error_; }

 private:
  std::string error_;
  bool rereadable_ = false;
  bool owned_ = false;  // standard input is left open
  // A file descriptor, or a Windows HANDLE; -1 for none on both systems.
  static constexpr std::intptr_t kNoFile = -1;
  std::intptr_t handle_ = kNoFile;
};

}  // namespace zarnak

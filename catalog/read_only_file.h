// A catalogue file opened for reading only. Opening never creates a file; every failure comes
// back as the system's reason in words. Only a regular file opens: a folder, a pipe or a device
// is refused with a reason of the program's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zarnak {

class ReadOnlyFile {
 public:
  // The reason given for a folder in place of a file, on every system.
  static constexpr const char* kFolderReason = "It is a folder, not a file";

  ReadOnlyFile() = default;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile() { Close(); }

  // False on failure, with the reason in error().
  bool Open(const std::string& path);
  void Close();
  bool is_open() const { return handle_ != kNoFile; }

  // Reads up to `size` bytes at `offset`, fewer only at the end of the file. Returns the number
  // read, or -1 on a failure (reason in error()).
  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
    std::string failure;
    const std::size_t got = ReadAt(offset, buffer, size, failure);
    if (!failure.empty()) {
      error_ = failure;
      return -1;
    }
    return static_cast<std::int64_t>(got);
  }
  // The same read for several threads at once: the file is not changed by it. Returns the bytes
  // read, fewer than `size` at the end of the file or on a failure; a failure puts the system's
  // reason in `failure` (left alone otherwise), and the bytes read before it are in `buffer`,
  // so the failure lies at `offset` plus the result.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size,
                     std::string& failure) const;

  // The file's size in bytes, or -1 on a failure (reason in error()).
  std::int64_t Size();

  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  std::string error_;
  // The system's handle of the open file: a file descriptor, or a Windows HANDLE; both systems
  // use -1 for none.
  static constexpr std::intptr_t kNoFile = -1;
  std::intptr_t handle_ = kNoFile;
};

}  // namespace zarnak

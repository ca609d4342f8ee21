// The file a list is written into before it takes the target's place: beside the target, under
// a temporary name of its own, created so that it can never be an existing file, and removed
// again unless it was renamed over the target. One implementation per system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "export/list_writer.h"

namespace zarnak {

// Characters the system itself refuses in a file name, beyond those refused everywhere.
bool SystemRefusesName(std::string_view name);

// What the system says of a full disk (the tests' injected fault), of exhausted memory, and of
// a write that failed without saying why.
enum class Failure { DiskFull, OutOfMemory, InputOutput };
WriteOutcome KnownFailure(Failure failure);

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile() { Discard(); }

  // What can be known before writing: the target is a folder, a file that may not be written,
  // or a name too long for its folder. A link stands for the file it points at, and a bare
  // name for one in the working folder: `target` is changed to the file to replace.
  bool CheckTarget(std::filesystem::path& target, WriteOutcome& failure);
  // The temporary file beside the checked target; it gets the target's permissions, or those
  // a new file normally gets.
  bool Create(const std::filesystem::path& target, WriteOutcome& failure);
  bool Write(const char* data, std::size_t size, WriteOutcome& failure);
  // Flushes to the disk and closes.
  bool Finish(WriteOutcome& failure);
  // Puts the finished file in the target's place in one step.
  bool RenameOver(const std::filesystem::path& target, WriteOutcome& failure);

 private:
  void Discard();
  bool StartWriteBack(WriteOutcome& failure);

  static constexpr std::intptr_t kNoFile = -1;  // a file descriptor or a Windows HANDLE
  std::intptr_t handle_ = kNoFile;
  std::filesystem::path path_;  // of the temporary file, empty once renamed
  std::size_t nameMax_ = 255;   // the longest name the target's folder takes
  std::uint64_t written_ = 0;   // bytes written so far
  std::uint64_t started_ = 0;   // bytes handed to the disk so far
  std::uint64_t settled_ = 0;   // bytes known to be on the disk
};

}  // namespace zarnak

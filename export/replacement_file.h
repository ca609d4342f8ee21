// The file a list is written into before it takes the target's place: beside the target, under
// a temporary name of its own (or none at all, where the system can make such a file), created
// so that it can never be an existing file, and removed again unless it was renamed over the
// target. Where a rename would not keep the target the file it was, the POSIX implementation
// writes it in place with its old bytes copied aside; a device or a FIFO is written as it
// stands. One implementation per system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "export/write_outcome.h"

namespace zarnak {

struct PendingCleanUp;  // what a signal must not leave behind (POSIX)

// Characters the system itself refuses in a file name, beyond those refused everywhere.
bool SystemRefusesName(std::string_view name);

// What the system says of a full disk (the tests' injected fault), of exhausted memory, and of
// a write that failed without saying why.
enum class Failure { DiskFull, OutOfMemory, InputOutput };
WriteOutcome KnownFailure(Failure failure);

class ReplacementFile {
 public:
  // `namedTemporary`: tests only, a temporary file with a name from the start.
  explicit ReplacementFile(bool namedTemporary = false) : namedTemporary_(namedTemporary) {}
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
  bool CreateInPlace(const std::filesystem::path& target, WriteOutcome& failure);

  // Replace: a new file takes the target's place. InPlace: the target itself is written, its
  // old bytes copied aside first. Through: a device or a FIFO, written as it stands.
  enum class Way { Replace, InPlace, Through };
  Way way_ = Way::Replace;
  bool namedTemporary_ = false;
  bool replacing_ = false;  // the target exists: the new file takes over its owner, mode, ...
  bool unnamed_ = false;    // the temporary file has no name yet
  bool changed_ = false;    // InPlace: the target no longer holds its old bytes
  PendingCleanUp* pending_ = nullptr;

  static constexpr std::intptr_t kNoFile = -1;  // a file descriptor or a Windows HANDLE
  std::intptr_t handle_ = kNoFile;
  std::filesystem::path path_;        // of the temporary file, empty once renamed
  std::size_t nameMax_ = 255;         // the longest name the target's folder takes
  std::uint64_t written_ = 0;         // bytes written so far
  std::uint64_t started_ = 0;         // bytes handed to the disk so far
  std::uint64_t settled_ = 0;         // bytes known to be on the disk
  std::intptr_t backup_ = kNoFile;    // InPlace: the copy of the old bytes
  std::filesystem::path backupPath_;  // and its name
};

}  // namespace zarnak

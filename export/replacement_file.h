// How a list file is written without ever losing the old one. This is the account for
// developers; the README's "What happens to the file" says the same for users, and the other
// files of the writer point here.
//
// The list goes into a temporary file beside the target, created where no file has its name
// (so it can never be an existing file, whoever made it), and flushed to the disk; only then
// does it take the target's place, in one step. An existing file is replaced whole or not at
// all, and a failure leaves no temporary file behind. What can be known before writing (the
// target is a folder, may not be written, or has a name too long for its folder) is found out
// before the first byte.
//
// On a POSIX system there are three ways, chosen by what the target is:
//
//   a new file, or a file a rename keeps what it was (one name, an owner and group the process
//   may give, a folder it may write): the temporary file has no name (Linux O_TMPFILE), takes
//   the owner, group, mode and extended attributes (access lists among them) of the file it
//   replaces, and only once whole on the disk gets a name and is renamed over the target; a new
//   file gets the mode new files normally get. A kill at any moment leaves nothing behind.
//   Where the system cannot make a file without a name, the temporary file has a hidden name
//   (".stars.txt.k3Fz0Q") from the start, and a SIGINT, SIGTERM or SIGHUP removes it before the
//   program ends (export/temporary_cleanup_posix.h).
//
//   a file a rename would change (more than one name, another user's file, a folder the process
//   may not write, a file known only by a name under /proc, one whose owner or attributes the
//   process may not give a new file): written in place, after its old bytes are copied aside (a
//   hidden file in its folder, or else "zarnak-stars.txt.k3Fz0Q" in the temporary folder); any
//   failure, and a SIGINT, SIGTERM or SIGHUP, puts them back. The copy is made without a name
//   where the system can and named once whole; after a SIGKILL the named copy stays.
//   The file is locked (flock) while it is written so: a second export to it waits its turn.
//
//   a device, a FIFO, a pipe named through /proc (/dev/stdout): written as it stands, as the
//   shell's ">" writes it; never replaced by a plain file. A socket refuses, as to the shell.
//
// A link stands for the file it names and is kept; a dangling link makes the file it points to.
// A write-protected file stays protected: it is reported, not renamed over; one that nobody may
// write (no write bit in its mode) is refused to the superuser as well.
//
// On Windows the temporary file is the target's name after a "~", with a number
// ("~stars.txt.0"), and it takes the target's place with ReplaceFileW, which keeps the old
// file's attributes and permissions, or with MoveFileExW where there is no file yet. A
// read-only file, a folder or a file another program holds is refused before writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "export/write_outcome.h"

namespace zarnak {

// Characters the system itself refuses in a file name, beyond those refused everywhere.
bool SystemRefusesName(std::string_view name);

// What the system says of a full disk (the tests' injected fault), of exhausted memory, and of
// a write that failed without saying why.
enum class Failure { DiskFull, OutOfMemory, InputOutput };
WriteOutcome KnownFailure(Failure failure);

// The file a list is written into, and its taking the target's place. Unless it did, it is
// removed again (an in-place target gets its old bytes back) when this object ends.
class ReplacementFile {
 public:
  // Tests only: `namedTemporary`, a temporary file with a name from the start;
  // `killWhileCopyingAside`, the program killed (SIGKILL) once the old bytes of a file written
  // in place are copied aside, before the copy is known to be whole.
  explicit ReplacementFile(bool namedTemporary = false, bool killWhileCopyingAside = false);
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  // What can be known before writing: the target is a folder, a file that may not be written,
  // or a name too long for its folder. A link stands for the file it points at, and a bare
  // name for one in the working folder: `target` is changed to the file to replace.
  bool CheckTarget(std::filesystem::path& target, WriteOutcome& failure);
  // After CheckTarget: the target is a device or a FIFO, written as it stands, which has no
  // places to go back to (and a FIFO not yet opened, since opening one waits for its reader).
  bool WrittenAsItStands() const;
  // The temporary file beside the checked target; it gets the target's permissions, or those
  // a new file normally gets.
  bool Create(const std::filesystem::path& target, WriteOutcome& failure);
  bool Write(const char* data, std::size_t size, WriteOutcome& failure);
  // For a writer that goes back over what it wrote (a FITS table finishes its header once its
  // rows are counted): `size` bytes at `offset`, and what was written there read back. A
  // device or a FIFO, written as it stands, has no places to go back to and refuses both.
  bool WriteAt(std::uint64_t offset, const char* data, std::size_t size, WriteOutcome& failure);
  bool ReadAt(std::uint64_t offset, char* data, std::size_t size, WriteOutcome& failure);
  // Flushes to the disk and closes.
  bool Finish(WriteOutcome& failure);
  // Puts the finished file in the target's place in one step.
  bool RenameOver(const std::filesystem::path& target, WriteOutcome& failure);

 private:
  struct State;  // each system's own, in replacement_file_posix.cpp and _win.cpp
  std::unique_ptr<State> state_;
};

}  // namespace zarnak

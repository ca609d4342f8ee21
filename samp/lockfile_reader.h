// The hub's lockfile read through the system's own file API, so that what is not a lockfile is
// refused before a byte of it is read: only a regular file (never a folder, a device, or a
// named pipe, which opening never waits on), only up to a size, and read at most that far.
//
// Whose the file is. The standard profile asks a hub to make its lockfile private: the address
// and the secret in it decide which program a client hands its tables to. On POSIX systems a
// lockfile that another user owns, or that its group or other users may write, is refused, as
// someone else could have put a hub of theirs there; one they may only read is taken. On Windows
// nothing is checked: a file in the user's profile has the profile's access list, which the
// hubs there leave as it is (they set no rights of their own), and a list that lets the
// administrators write is the rule there, not a sign of another hub.
// Plain C++.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace zarnak::samp {

struct LockfileBytes {
  enum class Status {
    Read,        // `text` holds the whole file
    Missing,     // nothing at the path
    CannotOpen,  // `detail`: the system's reason
    Folder,
    NotAFile,        // `detail`: what it is ("a named pipe", "a device", ...)
    OtherOwner,      // `detail`: its owner's user id ("1001")
    OthersMayWrite,  // `detail`: its mode ("0664")
    TooLarge,        // `detail`: its size ("1073741824"), or "more than N" when it grew
    CannotRead,      // `detail`: the system's reason
  };
  Status status = Status::Read;
  std::string text;
  std::string detail;

  static LockfileBytes Refused(Status status, std::string detail = {}) {
    LockfileBytes refused;
    refused.status = status;
    refused.detail = std::move(detail);
    return refused;
  }
};

// The file at `utf8Path`, when it is a lockfile of at most `maxBytes` bytes.
LockfileBytes ReadLockfileBytes(const std::string& utf8Path, std::size_t maxBytes);

}  // namespace zarnak::samp

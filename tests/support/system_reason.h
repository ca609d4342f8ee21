// The system's own words for the failures the tests bring about, as the program reports them:
// strerror's on a POSIX system, FormatMessageW's on Windows.
#pragma once

#include <string>

namespace zarnak::testing {

enum class Cause {
  NoSuchFile,           // a file that is not there
  NoSuchFolder,         // a file in a folder that is not there
  FileInPlaceOfFolder,  // a file in a "folder" that is a file
  FolderInPlaceOfFile,  // a folder where a file is to be written
  DiskFull,
};

std::string SystemReason(Cause cause);

// Whether the POSIX tools (the shell, localedef, prlimit, pdfinfo, python3) are there for a
// test to use: not for the programs built for Windows.
bool HavePosixTools();

}  // namespace zarnak::testing

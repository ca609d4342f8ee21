// The lockfile opened with CreateFileW, refused unless it is a file on a disk, its size taken
// from the open file, and read with ReadFile up to the size. No owner or rights are checked
// (samp/lockfile_reader.h says why).
#include <windows.h>

#include "samp/lockfile_reader.h"
#include "system/windows_text.h"

namespace zarnak::samp {

namespace {

using Status = LockfileBytes::Status;

struct FileHandle {
  HANDLE h;
  ~FileHandle() { CloseHandle(h); }
};

}  // namespace

LockfileBytes ReadLockfileBytes(const std::string& utf8Path, std::size_t maxBytes) {
  // A folder is opened too (backup semantics), to be named for what it is; the system's "insert
  // a disk" box is kept away from an empty drive.
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const HANDLE h = CreateFileW(WidePath(utf8Path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const DWORD error = GetLastError();
  SetErrorMode(oldMode);
  if (h == INVALID_HANDLE_VALUE)
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? LockfileBytes::Refused(Status::Missing)
               : LockfileBytes::Refused(Status::CannotOpen, SystemMessage(error));
  const FileHandle file{h};
  if (GetFileType(h) != FILE_TYPE_DISK)
    return LockfileBytes::Refused(Status::NotAFile, "a device or a pipe");
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info))
    return LockfileBytes::Refused(Status::CannotRead, SystemMessage(GetLastError()));
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return LockfileBytes::Refused(Status::Folder);
  const ULONGLONG size = (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > maxBytes) return LockfileBytes::Refused(Status::TooLarge, std::to_string(size));

  // At most one byte past the size allowed, which tells a file that grew since.
  LockfileBytes out;
  out.text.resize(maxBytes + 1);
  std::size_t done = 0;
  while (done < out.text.size()) {
    DWORD got = 0;
    if (!ReadFile(h, out.text.data() + done, static_cast<DWORD>(out.text.size() - done), &got,
                  nullptr))
      return LockfileBytes::Refused(Status::CannotRead, SystemMessage(GetLastError()));
    if (got == 0) break;
    done += got;
  }
  if (done > maxBytes)
    return LockfileBytes::Refused(Status::TooLarge, "more than " + std::to_string(maxBytes));
  out.text.resize(done);
  return out;
}

}  // namespace zarnak::samp

// A zone file read with CreateFileW and ReadFile at an offset.
#include <windows.h>

#include <algorithm>

#include "catalog/read_only_file.h"
#include "system/windows_text.h"

namespace zarnak {

namespace {
HANDLE Handle(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}
}  // namespace

bool ReadOnlyFile::Open(const std::string& path) {
  Close();
  path_ = path;
  // A folder is opened too (backup semantics), so that it is refused in the same words as on
  // other systems; the system's "insert a disk" box is kept away from an empty drive.
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const DWORD error = GetLastError();
  SetErrorMode(oldMode);
  if (h == INVALID_HANDLE_VALUE) {
    error_ = SystemMessage(error);
    return false;
  }
  // A pipe or a device has no end, and a scan of it would never stop.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    error_ = "Not a regular file";
    CloseHandle(h);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error_ = kFolderReason;
    CloseHandle(h);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return true;
}

void ReadOnlyFile::Close() {
  if (handle_ != kNoFile) CloseHandle(Handle(handle_));
  handle_ = kNoFile;
}

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size,
                                 std::string& failure) const {
  std::size_t done = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (done < size) {
    OVERLAPPED at = {};
    const std::uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(Handle(handle_), bytes + done, want, &got, &at)) {
      const DWORD error = GetLastError();
      if (error != ERROR_HANDLE_EOF) failure = SystemMessage(error);
      break;
    }
    if (got == 0) break;  // end of file
    done += got;
  }
  return done;
}

std::int64_t ReadOnlyFile::Size() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(Handle(handle_), &size)) {
    error_ = SystemMessage(GetLastError());
    return -1;
  }
  return static_cast<std::int64_t>(size.QuadPart);
}

}  // namespace zarnak

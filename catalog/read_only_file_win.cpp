// A zone file read with CreateFileW and ReadFile at an offset.
#include <windows.h>

#include <algorithm>

#include "catalog/read_only_file.h"
#include "system/windows_text.h"

namespace zarnak {

namespace {
// A folder in place of a zone file: let through, as on other systems, and fails to be read
// with what ReadFile says of a folder's handle.
constexpr std::intptr_t kFolder = -2;
HANDLE Handle(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}
}  // namespace

bool ReadOnlyFile::Open(const std::string& path) {
  Close();
  path_ = path;
  // A folder is opened too (backup semantics), so that it fails as a zone file that cannot be
  // read, as it does on other systems; the system's "insert a disk" box is kept away from an
  // empty drive.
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
  // A folder opens, but reading it fails, as a zone file that cannot be read.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(h);
    handle_ = kFolder;
    return true;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return true;
}

void ReadOnlyFile::Close() {
  if (handle_ != kNoFile && handle_ != kFolder) CloseHandle(Handle(handle_));
  handle_ = kNoFile;
}

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size,
                                 std::string& failure) const {
  if (handle_ == kFolder) {
    failure = SystemMessage(ERROR_INVALID_FUNCTION);
    return 0;
  }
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
  if (handle_ == kFolder) {
    error_ = SystemMessage(ERROR_INVALID_FUNCTION);
    return -1;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(Handle(handle_), &size)) {
    error_ = SystemMessage(GetLastError());
    return -1;
  }
  return static_cast<std::int64_t>(size.QuadPart);
}

}  // namespace zarnak

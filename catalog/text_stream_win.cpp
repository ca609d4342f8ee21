// A text stream read with CreateFileW and ReadFile.
#include <windows.h>

#include <algorithm>

#include "catalog/read_only_file.h"
#include "catalog/text_stream.h"
#include "system/windows_text.h"

namespace zarnak {

// The handle is stored only after every check has passed, so a failed open leaves the stream with
// no file, and Close then has nothing to release.
bool TextStream::Open(const std::string& path) {
  Close();
  owned_ = path != kStandardInput;
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  if (owned_) {
    // A folder is opened too (backup semantics), so that it is refused in the same words as on
    // other systems.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    h = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // Read before SetErrorMode restores the old mode, since a later system call may replace the
    // thread's last error.
    const DWORD error = GetLastError();
    SetErrorMode(oldMode);
    if (h == INVALID_HANDLE_VALUE) {
      error_ = SystemMessage(error);
      return false;
    }
  } else if (h == nullptr || h == INVALID_HANDLE_VALUE) {
    error_ = "There is no standard input";
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool disk = GetFileType(h) == FILE_TYPE_DISK;
  // Only a disk handle is asked for its attributes; a pipe or console goes straight on.
  if (disk && GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error_ = ReadOnlyFile::kFolderReason;
    if (owned_) CloseHandle(h);
    return false;
  }
  rereadable_ = owned_ && disk;
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return true;
}

// Standard input is forgotten but not closed, and a second call does nothing.
void TextStream::Close() {
  if (handle_ != kNoFile && owned_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNoFile;
}

std::int64_t TextStream::Read(char* buffer, std::size_t size) {
  // ReadFile counts in 32 bits: uncapped, a size of 4 GiB would become 0 and look like the end. A
  // capped read just returns fewer bytes.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  DWORD got = 0;
  if (ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, want, &got, nullptr)) return got;
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;  // the writer is done
  error_ = SystemMessage(error);
  return -1;
}

}  // namespace zarnak

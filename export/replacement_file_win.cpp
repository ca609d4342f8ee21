// The Windows side of export/replacement_file.h: CreateFileW with CREATE_NEW, WriteFile,
// FlushFileBuffers, then ReplaceFileW or MoveFileExW. Every path goes through the
// wide-character API.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>

#include "export/replacement_file.h"
#include "system/system_paths.h"
#include "system/windows_text.h"

namespace zarnak {

namespace {

constexpr std::size_t kDefaultNameMax = 255;

std::wstring Wide(const std::filesystem::path& path) {
  return WidePath(Utf8OfPath(path));
}

// The system's own ways of saying that a name cannot be a file's name.
bool IsInvalidNameError(DWORD error) {
  return error == ERROR_INVALID_NAME || error == ERROR_FILENAME_EXCED_RANGE ||
         error == ERROR_BAD_PATHNAME || error == ERROR_DIRECTORY;
}

bool Fail(DWORD error, WriteOutcome& failure) {
  failure = {IsInvalidNameError(error) ? WriteStatus::InvalidName : WriteStatus::Failed,
             SystemMessage(error)};
  return false;
}

// The longest name the folder's volume takes.
std::size_t NameMaxOf(const std::wstring& folder) {
  wchar_t volume[MAX_PATH + 1] = {};
  DWORD longest = 0;
  if (GetVolumePathNameW(folder.c_str(), volume, MAX_PATH + 1) &&
      GetVolumeInformationW(volume, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) &&
      longest > 0)
    return longest;
  return kDefaultNameMax;
}

}  // namespace

struct ReplacementFile::State {
  void Discard();

  HANDLE handle = INVALID_HANDLE_VALUE;   // of the temporary file, or of the device
  std::filesystem::path path;             // of the temporary file, empty once renamed
  bool device = false;                    // the target is a device, written as it stands
  std::size_t nameMax = kDefaultNameMax;  // the longest name the target's folder takes
};

namespace {

// The names Windows keeps for devices (CON, NUL, COM1, ..., with or without an extension),
// which can never be a file's, whether or not the device is there.
bool IsDeviceName(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

// The target opened as it stands when the system says it is a character device (NUL, CON,
// \\.\NUL, a port that is there), or no handle.
HANDLE OpenDevice(const std::wstring& path) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  if (GetFileType(h) == FILE_TYPE_CHAR) return h;
  CloseHandle(h);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

// The characters Windows reserves and a name ending in a blank or a point. The names of the
// devices are the system's to judge: a device is written as it stands (CheckTarget).
bool SystemRefusesName(std::string_view name) {
  for (unsigned char c : name)
    if (std::string_view("<>:\"|\\/").find(static_cast<char>(c)) != std::string_view::npos)
      return true;
  return !name.empty() && (name.back() == ' ' || name.back() == '.');
}

WriteOutcome KnownFailure(Failure failure) {
  switch (failure) {
    case Failure::DiskFull:
      return {WriteStatus::Failed, SystemMessage(ERROR_DISK_FULL)};
    case Failure::OutOfMemory:
      return {WriteStatus::Failed, SystemMessage(ERROR_NOT_ENOUGH_MEMORY)};
    case Failure::InputOutput:
      break;
  }
  return {WriteStatus::Failed, SystemMessage(ERROR_WRITE_FAULT)};
}

ReplacementFile::ReplacementFile(bool, bool) : state_(std::make_unique<State>()) {}

ReplacementFile::~ReplacementFile() {
  state_->Discard();
}

bool ReplacementFile::CheckTarget(std::filesystem::path& target, WriteOutcome& failure) {
  // A device is written as it stands, as "> NUL" writes it, and never replaced; a device's name
  // where the system has no such device is no file's name.
  if (const HANDLE h = OpenDevice(Wide(target)); h != INVALID_HANDLE_VALUE) {
    state_->handle = h;
    state_->device = true;
    return true;
  }
  if (IsDeviceName(Utf8OfPath(target.filename()))) return Fail(ERROR_INVALID_NAME, failure);
  if (target.parent_path().empty()) target = std::filesystem::path(L".") / target;
  const std::wstring folder = Wide(target.parent_path());
  state_->nameMax = NameMaxOf(folder);
  if (target.filename().wstring().size() > state_->nameMax)
    return Fail(ERROR_FILENAME_EXCED_RANGE, failure);
  // An existing file (or folder) must open for writing: a read-only file, a folder or a file
  // another program holds is found out now, not after the whole list is written. Opening it
  // changes nothing in it.
  const std::wstring path = Wide(target);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  // The read-only attribute stops a write whoever the user is (the file system's own
  // permissions may let an administrator open it all the same).
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return Fail(ERROR_ACCESS_DENIED, failure);
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(GetLastError(), failure);
  CloseHandle(h);
  return true;
}

bool ReplacementFile::WrittenAsItStands() const {
  return state_->device;
}

// Its name is the target's after a "~", with a number: "~stars.txt.0", or the next number when
// a file has that name already. It is created only where no file has its name (CREATE_NEW), so
// an existing file is never taken, whoever made it.
bool ReplacementFile::Create(const std::filesystem::path& target, WriteOutcome& failure) {
  State& s = *state_;
  if (s.device) return true;  // opened by CheckTarget
  std::wstring name = target.filename().wstring();
  constexpr std::size_t kAdded = 4;  // "~" before, ".NN" after
  if (name.size() + kAdded > s.nameMax) name.resize(s.nameMax > kAdded ? s.nameMax - kAdded : 0);
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0;
       attempt < 100 && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS); ++attempt) {
    const std::filesystem::path candidate =
        target.parent_path() / (L"~" + name + L"." + std::to_wstring(attempt));
    const HANDLE h = CreateFileW(Wide(candidate).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      s.handle = h;
      s.path = candidate;
      return true;
    }
    error = GetLastError();
  }
  return Fail(error, failure);
}

bool ReplacementFile::Write(const char* data, std::size_t size, WriteOutcome& failure) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD done = 0;
    if (!WriteFile(state_->handle, data, chunk, &done, nullptr))
      return Fail(GetLastError(), failure);
    data += done;
    size -= done;
  }
  return true;
}

namespace {

// The place in the file where a positional read or write starts.
OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Moves `size` bytes at `offset` of the file by `transfer` (ReadFile or WriteFile), in pieces a
// call can take. A call that moves nothing has met the end of what was written: a read beyond
// it fails as a fault of the disk would, and a write that makes no progress fails too.
template <typename Bytes, typename Transfer>
bool TransferAt(HANDLE h, std::uint64_t offset, Bytes* data, std::size_t size, Transfer transfer,
                WriteOutcome& failure) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    OVERLAPPED at = At(offset);
    DWORD done = 0;
    if (!transfer(h, data, chunk, &done, &at)) return Fail(GetLastError(), failure);
    if (done == 0) return Fail(ERROR_HANDLE_EOF, failure);
    data += done;
    size -= done;
    offset += done;
  }
  return true;
}

}  // namespace

// A device has no places to go back to.
bool ReplacementFile::WriteAt(std::uint64_t offset, const char* data, std::size_t size,
                              WriteOutcome& failure) {
  if (state_->device) return Fail(ERROR_INVALID_FUNCTION, failure);
  return TransferAt(state_->handle, offset, data, size, WriteFile, failure);
}

bool ReplacementFile::ReadAt(std::uint64_t offset, char* data, std::size_t size,
                             WriteOutcome& failure) {
  if (state_->device) return Fail(ERROR_INVALID_FUNCTION, failure);
  return TransferAt(state_->handle, offset, data, size, ReadFile, failure);
}

bool ReplacementFile::Finish(WriteOutcome& failure) {
  const HANDLE h = state_->handle;
  state_->handle = INVALID_HANDLE_VALUE;
  // A device has no disk to flush to (the console refuses).
  const bool ok = state_->device || FlushFileBuffers(h) != 0;
  const DWORD error = GetLastError();
  const bool closed = CloseHandle(h) != 0;
  if (!ok) return Fail(error, failure);
  if (!closed) return Fail(GetLastError(), failure);
  return true;
}

bool ReplacementFile::RenameOver(const std::filesystem::path& target, WriteOutcome& failure) {
  if (state_->device) return true;  // written as it stands
  const std::wstring from = Wide(state_->path);
  const std::wstring to = Wide(target);
  const bool exists = GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES;
  const bool done = exists ? ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                           : MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
  if (!done) return Fail(GetLastError(), failure);
  state_->path.clear();
  return true;
}

void ReplacementFile::State::Discard() {
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
  if (!path.empty()) DeleteFileW(Wide(path).c_str());
  path.clear();
}

}  // namespace zarnak

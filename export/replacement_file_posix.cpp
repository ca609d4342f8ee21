// The temporary file of an export on a POSIX system: mkstemp, write, fsync, rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "export/replacement_file.h"

namespace zarnak {

namespace {

// How far the bytes known to be on the disk may lag behind those handed to it.
constexpr std::uint64_t kWriteBackLag = std::uint64_t{64} << 20;
constexpr std::size_t kDefaultNameMax = 255;

std::string Reason(int error) {
  return std::generic_category().message(error);
}

// The system's own ways of saying that a name cannot be a file's name.
bool IsInvalidNameError(int error) {
  return error == EINVAL || error == ENAMETOOLONG;
}

bool Fail(int error, WriteOutcome& failure) {
  failure = {IsInvalidNameError(error) ? WriteStatus::InvalidName : WriteStatus::Failed,
             Reason(error)};
  return false;
}

int FileDescriptor(std::intptr_t handle) {
  return static_cast<int>(handle);
}

}  // namespace

bool SystemRefusesName(std::string_view) {
  return false;
}

WriteOutcome KnownFailure(Failure failure) {
  switch (failure) {
    case Failure::DiskFull:
      return {WriteStatus::Failed, Reason(ENOSPC)};
    case Failure::OutOfMemory:
      return {WriteStatus::Failed, Reason(ENOMEM)};
    case Failure::InputOutput:
      break;
  }
  return {WriteStatus::Failed, Reason(EIO)};
}

bool ReplacementFile::CheckTarget(std::filesystem::path& target, WriteOutcome& failure) {
  std::error_code ignored;
  if (std::filesystem::is_symlink(target, ignored)) {
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ignored);
    if (!ignored) target = resolved;
  }
  if (target.parent_path().empty()) target = std::filesystem::path(".") / target;
  const long max = ::pathconf(target.parent_path().c_str(), _PC_NAME_MAX);
  nameMax_ = max > 0 ? static_cast<std::size_t>(max) : kDefaultNameMax;
  if (target.filename().string().size() > nameMax_) return Fail(ENAMETOOLONG, failure);
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return Fail(EISDIR, failure);
    // Renaming over a write-protected file would go through; the protection must hold.
    if (::access(target.c_str(), W_OK) != 0) return Fail(errno, failure);
  }
  return true;
}

// Its name is the target's, hidden and with a unique suffix: ".stars.txt.k3Fz0Q".
bool ReplacementFile::Create(const std::filesystem::path& target, WriteOutcome& failure) {
  std::string name = target.filename().string();
  constexpr std::size_t kAdded = 8;  // "." before, ".XXXXXX" after
  if (name.size() + kAdded > nameMax_) name.resize(nameMax_ > kAdded ? nameMax_ - kAdded : 0);
  std::string pattern = (target.parent_path() / ("." + name + ".XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return Fail(errno, failure);
  handle_ = fd;
  path_ = pattern;

  // The mode (and where allowed the owner) of the file it replaces, or the mode a new file
  // normally gets; mkstemp makes it private.
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) {
    ::fchmod(fd, old.st_mode & 07777);
    [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  return true;
}

bool ReplacementFile::Write(const char* data, std::size_t size, WriteOutcome& failure) {
  const int fd = FileDescriptor(handle_);
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno, failure);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    written_ += static_cast<std::uint64_t>(n);
  }
  return StartWriteBack(failure);
}

// Hands what was written to the disk at once, rather than when the system's dirty-page limit is
// reached, so the disk works while the next rows are formatted; the final fsync then finds
// little left to do. Waits for the part before, so the list occupies a bounded amount of the
// page cache instead of pushing out everything else. A failure of the disk found on the way is
// the write's failure (the final fsync would not hear of it again).
bool ReplacementFile::StartWriteBack(WriteOutcome& failure) {
#ifdef __linux__
  const int fd = FileDescriptor(handle_);
  if (written_ == started_) return true;
  ::sync_file_range(fd, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                    SYNC_FILE_RANGE_WRITE);
  started_ = written_;
  if (started_ > settled_ + 2 * kWriteBackLag) {
    const auto from = static_cast<off_t>(settled_);
    const auto size = static_cast<off_t>(started_ - kWriteBackLag - settled_);
    if (::sync_file_range(fd, from, size,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                              SYNC_FILE_RANGE_WAIT_AFTER) != 0 &&
        errno != EINVAL && errno != ESPIPE && errno != ENOSYS)
      return Fail(errno, failure);
    ::posix_fadvise(fd, from, size, POSIX_FADV_DONTNEED);
    settled_ = started_ - kWriteBackLag;
  }
#else
  (void)failure;
#endif
  return true;
}

bool ReplacementFile::Finish(WriteOutcome& failure) {
  const int fd = FileDescriptor(handle_);
  handle_ = kNoFile;
  const bool ok = ::fsync(fd) == 0;
  const int error = errno;
  const bool closed = ::close(fd) == 0;
  if (!ok) return Fail(error, failure);
  if (!closed) return Fail(errno, failure);
  return true;
}

bool ReplacementFile::RenameOver(const std::filesystem::path& target, WriteOutcome& failure) {
  if (::rename(path_.c_str(), target.c_str()) != 0) return Fail(errno, failure);
  path_.clear();
  // Make the new name itself durable.
  const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void ReplacementFile::Discard() {
  if (handle_ != kNoFile) ::close(FileDescriptor(handle_));
  handle_ = kNoFile;
  if (!path_.empty()) std::remove(path_.c_str());
  path_.clear();
}

}  // namespace zarnak

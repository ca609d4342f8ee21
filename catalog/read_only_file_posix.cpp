// A zone file read with open and pread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "catalog/read_only_file.h"

namespace zarnak {

namespace {
std::string SystemReason(int error) {
  return std::strerror(error);
}
}  // namespace

bool ReadOnlyFile::Open(const std::string& path) {
  Close();
  path_ = path;
  int fd;
  // Non-blocking, so that opening a pipe does not wait for a writer; a regular file ignores it.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error_ = SystemReason(errno);
    return false;
  }
  // A pipe or a device (a zone file linked to /dev/zero, say) has no end, and a scan of it would
  // never stop. A folder is named for what it is.
  struct stat info;
  const bool known = ::fstat(fd, &info) == 0;
  if (!known || !S_ISREG(info.st_mode)) {
    error_ = !known                  ? SystemReason(errno)
             : S_ISDIR(info.st_mode) ? kFolderReason
                                     : "Not a regular file";
    ::close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

void ReadOnlyFile::Close() {
  if (handle_ != kNoFile) ::close(static_cast<int>(handle_));
  handle_ = kNoFile;
}

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size,
                                 std::string& failure) const {
  const int fd = static_cast<int>(handle_);
  std::size_t done = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (done < size) {
    const ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = SystemReason(errno);
      break;
    }
    if (n == 0) break;  // end of file
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::int64_t ReadOnlyFile::Size() {
  struct stat info;
  if (::fstat(static_cast<int>(handle_), &info) != 0) {
    error_ = SystemReason(errno);
    return -1;
  }
  return static_cast<std::int64_t>(info.st_size);
}

}  // namespace zarnak

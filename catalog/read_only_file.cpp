#include "catalog/read_only_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zarnak {

namespace {
std::string SystemReason(int error) { return std::strerror(error); }
}  // namespace

#ifdef _WIN32

bool ReadOnlyFile::Open(const std::string& path) {
  Close();
  path_ = path;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error_ = SystemReason(errno);
    return false;
  }
  handle_ = f;
  return true;
}

void ReadOnlyFile::Close() {
  if (handle_ != nullptr) std::fclose(static_cast<std::FILE*>(handle_));
  handle_ = nullptr;
}

bool ReadOnlyFile::is_open() const { return handle_ != nullptr; }

std::int64_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
  auto* f = static_cast<std::FILE*>(handle_);
  if (_fseeki64(f, static_cast<long long>(offset), SEEK_SET) != 0) {
    error_ = SystemReason(errno);
    return -1;
  }
  const std::size_t got = std::fread(buffer, 1, size, f);
  if (got < size && std::ferror(f)) {
    error_ = SystemReason(errno);
    return -1;
  }
  return static_cast<std::int64_t>(got);
}

#else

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
  // never stop. A folder is let through: its first read fails and says why.
  struct stat info;
  const bool known = ::fstat(fd, &info) == 0;
  if (!known || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
    error_ = known ? "Not a regular file" : SystemReason(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void ReadOnlyFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ReadOnlyFile::is_open() const { return fd_ >= 0; }

std::int64_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
  std::size_t done = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (done < size) {
    const ssize_t n = ::pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = SystemReason(errno);
      return -1;
    }
    if (n == 0) break;  // end of file
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

#endif

}  // namespace zarnak

// The lockfile opened without waiting (a named pipe opens at once, and is then refused), its
// kind, owner, mode and size taken from the open file, and read with read() up to the size.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "samp/lockfile_reader.h"

namespace zarnak::samp {

namespace {

using Status = LockfileBytes::Status;

const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

struct Descriptor {
  int fd;
  ~Descriptor() { ::close(fd); }
};

}  // namespace

LockfileBytes ReadLockfileBytes(const std::string& utf8Path, std::size_t maxBytes) {
  int fd;
  do {
    fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return errno == ENOENT || errno == ENOTDIR
               ? LockfileBytes::Refused(Status::Missing)
               : LockfileBytes::Refused(Status::CannotOpen, std::strerror(errno));
  const Descriptor file{fd};
  struct stat info;
  if (::fstat(fd, &info) != 0)
    return LockfileBytes::Refused(Status::CannotRead, std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return LockfileBytes::Refused(Status::Folder);
  if (!S_ISREG(info.st_mode)) return LockfileBytes::Refused(Status::NotAFile, KindOf(info.st_mode));
  if (info.st_uid != ::geteuid())
    return LockfileBytes::Refused(Status::OtherOwner, std::to_string(info.st_uid));
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return LockfileBytes::Refused(Status::OthersMayWrite, ModeText(info.st_mode));
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > maxBytes)
    return LockfileBytes::Refused(Status::TooLarge, std::to_string(info.st_size));

  // At most one byte past the size allowed, which tells a file that grew since.
  LockfileBytes out;
  out.text.resize(maxBytes + 1);
  std::size_t done = 0;
  while (done < out.text.size()) {
    const ssize_t n = ::read(fd, out.text.data() + done, out.text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LockfileBytes::Refused(Status::CannotRead, std::strerror(errno));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > maxBytes)
    return LockfileBytes::Refused(Status::TooLarge, "more than " + std::to_string(maxBytes));
  out.text.resize(done);
  return out;
}

}  // namespace zarnak::samp

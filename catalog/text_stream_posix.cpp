// A text stream read with open and read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "catalog/read_only_file.h"
#include "catalog/text_stream.h"

namespace zarnak {

bool TextStream::Open(const std::string& path) {
  Close();
  int fd = STDIN_FILENO;
  owned_ = path != kStandardInput;
  if (owned_) {
    // Blocking: a FIFO is opened as cat opens it, once a writer has opened it too.
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      error_ = std::strerror(errno);
      return false;
    }
  }
  struct stat info;
  const bool known = ::fstat(fd, &info) == 0;
  if (!known || S_ISDIR(info.st_mode)) {
    error_ = known ? ReadOnlyFile::kFolderReason : std::strerror(errno);
    if (owned_) ::close(fd);
    return false;
  }
  rereadable_ = owned_ && S_ISREG(info.st_mode);
  handle_ = fd;
  return true;
}

void TextStream::Close() {
  if (handle_ != kNoFile && owned_) ::close(static_cast<int>(handle_));
  handle_ = kNoFile;
}

std::int64_t TextStream::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    error_ = std::strerror(errno);
    return -1;
  }
}

}  // namespace zarnak

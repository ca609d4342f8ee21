#include "export/list_writer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "catalog/star_row.h"

#ifdef _WIN32
#include <cstdio>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zarnak {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{4} << 20;

// A name that no file can have: empty, a folder's name, wildcards, control characters.
bool IsInvalidName(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return true;
  for (unsigned char c : name) {
    if (c < 0x20 || c == '*' || c == '?') return true;
#ifdef _WIN32
    if (std::strchr("<>:\"|", c) != nullptr) return true;
#endif
  }
  return false;
}

bool IsInvalidNameError(int error) {
  return error == EINVAL || error == ENAMETOOLONG;
}

// The temporary file beside the target.
class TempFile {
 public:
  bool Create(const std::string& target, int& error) {
#ifdef _WIN32
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = target + ".tmp" + std::to_string(attempt);
      file_ = std::fopen(path_.c_str(), "wbx");
      if (file_ != nullptr) return true;
      if (errno != EEXIST) break;
    }
    error = errno;
    path_.clear();
    return false;
#else
    std::string pattern = target + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      error = errno;
      return false;
    }
    fd_ = fd;
    path_ = pattern;
    // mkstemp makes the file private; give it the mode a new file normally gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    return true;
#endif
  }

  bool Write(const char* data, std::size_t size, int& error) {
#ifdef _WIN32
    if (std::fwrite(data, 1, size, file_) != size) {
      error = errno;
      return false;
    }
    return true;
#else
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errno;
        return false;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
#endif
  }

  // Flushes to the disk and closes; false with `error` on a failure.
  bool Finish(int& error) {
#ifdef _WIN32
    const bool ok = std::fflush(file_) == 0 && _commit(_fileno(file_)) == 0;
    if (!ok) error = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (ok && !closed) error = errno;
    return ok && closed;
#else
    const bool ok = ::fsync(fd_) == 0;
    if (!ok) error = errno;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (ok && !closed) error = errno;
    return ok && closed;
#endif
  }

  // Gives up: closes and removes the temporary file.
  void Discard() {
#ifdef _WIN32
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
#else
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
#endif
    if (!path_.empty()) std::remove(path_.c_str());
    path_.clear();
  }

  const std::string& path() const { return path_; }
  ~TempFile() { Discard(); }
  void Release() { path_.clear(); }

 private:
  std::string path_;
#ifdef _WIN32
  std::FILE* file_ = nullptr;
#else
  int fd_ = -1;
#endif
};

WriteOutcome Failure(int error) {
  if (IsInvalidNameError(error)) return {WriteStatus::InvalidName, std::strerror(error)};
  return {WriteStatus::Failed, std::strerror(error)};
}

}  // namespace

WriteOutcome WriteStarList(const std::string& path, const RowStore& rows,
                           const WriteOptions& options) {
  if (IsInvalidName(path)) return {WriteStatus::InvalidName, "not a valid file name"};
  int error = 0;
  TempFile temp;
  if (!temp.Create(path, error)) return Failure(error);

  std::vector<char> buffer;
  buffer.reserve(kBufferBytes + 256);
  std::uint64_t written = 0;
  auto flush = [&]() {
    std::size_t size = buffer.size();
    bool injected = false;
    if (written + size > options.failAfterBytes) {
      size = static_cast<std::size_t>(options.failAfterBytes - written);
      injected = true;
    }
    if (!temp.Write(buffer.data(), size, error)) return false;
    written += size;
    buffer.clear();
    if (injected) error = ENOSPC;
    return !injected;
  };

  buffer.insert(buffer.end(), kExportHeader.begin(), kExportHeader.end());
  buffer.insert(buffer.end(), options.lineEnd.begin(), options.lineEnd.end());
  const std::size_t lineSize = kStarRowLength + options.lineEnd.size();
  const std::size_t count = rows.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = buffer.size();
    buffer.resize(at + lineSize);
    FormatStarRowTo(buffer.data() + at, rows[i], options.decimal);
    std::memcpy(buffer.data() + at + kStarRowLength, options.lineEnd.data(),
                options.lineEnd.size());
    if (buffer.size() >= kBufferBytes && !flush()) return Failure(error);
  }
  if (!flush() || !temp.Finish(error)) return Failure(error);

  std::error_code renameError;
  std::filesystem::rename(temp.path(), path, renameError);
  if (renameError) return {WriteStatus::Failed, renameError.message()};
  temp.Release();
  return {};
}

}  // namespace zarnak

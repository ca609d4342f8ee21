#include "export/list_writer.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "catalog/star_row.h"

#ifdef _WIN32
#include <io.h>

#include <cstdio>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zarnak {

namespace {

// The rows are formatted straight into one buffer of this size, which goes to the file in one
// write whenever it is full: a whole-sky list of 3 GB takes some 400 writes.
constexpr std::size_t kBufferBytes = std::size_t{8} << 20;

constexpr std::size_t kDefaultNameMax = 255;

// How far the bytes known to be on the disk may lag behind those handed to it.
constexpr std::uint64_t kWriteBackLag = std::uint64_t{64} << 20;

std::string Reason(int error) {
  return std::generic_category().message(error);
}

// A name that no file can have: empty, a folder's name, wildcards (the dialog's "*.txt" taken
// as it stands), control characters; on Windows also the characters it reserves.
bool IsInvalidName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return true;
  for (unsigned char c : name) {
    if (c < 0x20 || c == '*' || c == '?') return true;
#ifdef _WIN32
    if (std::strchr("<>:\"|", c) != nullptr) return true;
#endif
  }
  return false;
}

// The system's own ways of saying that a name cannot be a file's name.
bool IsInvalidNameError(int error) {
  return error == EINVAL || error == ENAMETOOLONG;
}

WriteOutcome Failure(int error) {
  return {IsInvalidNameError(error) ? WriteStatus::InvalidName : WriteStatus::Failed,
          Reason(error)};
}

// The temporary file in the target's folder, removed again unless it was renamed over the
// target. Its name is the target's, hidden and with a unique suffix: ".stars.txt.k3Fz0Q".
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { Discard(); }

  bool Create(const std::filesystem::path& target, std::size_t nameMax, int& error) {
    std::string name = target.filename().string();
    constexpr std::size_t kAdded = 8;  // "." before, ".XXXXXX" after
    if (name.size() + kAdded > nameMax) name.resize(nameMax > kAdded ? nameMax - kAdded : 0);
#ifdef _WIN32
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = (target.parent_path() / ("~" + name + "." + std::to_string(attempt))).string();
      file_ = std::fopen(path_.c_str(), "wbx");
      if (file_ != nullptr) return true;
      if (errno != EEXIST) break;
    }
    error = errno;
    path_.clear();
    return false;
#else
    std::string pattern = (target.parent_path() / ("." + name + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      error = errno;
      return false;
    }
    fd_ = fd;
    path_ = pattern;
    return true;
#endif
  }

  // The file gets the mode (and where allowed the owner) of the file it replaces, or the mode a
  // new file normally gets; mkstemp makes it private.
  void TakeModeOf(const std::filesystem::path& target) {
#ifndef _WIN32
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
      ::fchmod(fd_, old.st_mode & 07777);
      [[maybe_unused]] const int ignored = ::fchown(fd_, old.st_uid, old.st_gid);
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(fd_, 0666 & ~mask);
    }
#else
    (void)target;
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
      written_ += static_cast<std::uint64_t>(n);
    }
    return StartWriteBack(error);
#endif
  }

#ifndef _WIN32
  // Hands what was written to the disk at once, rather than when the system's dirty-page limit
  // is reached, so the disk works while the next rows are formatted; the final fsync then
  // finds little left to do. Waits for the part before, so the list occupies a bounded amount
  // of the page cache instead of pushing out everything else. A failure of the disk found on
  // the way is the write's failure (the final fsync would not hear of it again).
  bool StartWriteBack(int& error) {
#ifdef __linux__
    if (written_ == started_) return true;
    ::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                      SYNC_FILE_RANGE_WRITE);
    started_ = written_;
    if (started_ > settled_ + 2 * kWriteBackLag) {
      const auto from = static_cast<off_t>(settled_);
      const auto size = static_cast<off_t>(started_ - kWriteBackLag - settled_);
      if (::sync_file_range(fd_, from, size,
                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                SYNC_FILE_RANGE_WAIT_AFTER) != 0 &&
          errno != EINVAL && errno != ESPIPE && errno != ENOSYS) {
        error = errno;
        return false;
      }
      ::posix_fadvise(fd_, from, size, POSIX_FADV_DONTNEED);
      settled_ = started_ - kWriteBackLag;
    }
#else
    (void)error;
#endif
    return true;
  }
#endif

  // Flushes to the disk and closes; false with `error` on a failure.
  bool Finish(int& error) {
#ifdef _WIN32
    const bool ok = std::fflush(file_) == 0 && _commit(_fileno(file_)) == 0;
    if (!ok) error = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
#else
    const bool ok = ::fsync(fd_) == 0;
    if (!ok) error = errno;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
#endif
    if (ok && !closed) error = errno;
    return ok && closed;
  }

  // Puts the finished file in the target's place in one step.
  bool RenameOver(const std::filesystem::path& target, int& error) {
#ifdef _WIN32
    std::error_code renamed;
    std::filesystem::rename(path_, target, renamed);
    if (renamed) {
      error = renamed.value();
      return false;
    }
#else
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      error = errno;
      return false;
    }
    // Make the new name itself durable.
    const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
#endif
    path_.clear();
    return true;
  }

 private:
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

  std::string path_;
#ifdef _WIN32
  std::FILE* file_ = nullptr;
#else
  int fd_ = -1;
  std::uint64_t written_ = 0;  // bytes written so far
  std::uint64_t started_ = 0;  // bytes handed to the disk so far
  std::uint64_t settled_ = 0;  // bytes known to be on the disk
#endif
};

// The file the export replaces: a link stands for the file it points at. Checks what can be
// known before writing (the target is a folder, or a file that may not be written), so a long
// list is not written only to be thrown away. Returns 0 or the system's error.
int CheckTarget(std::filesystem::path& target, std::size_t& nameMax) {
  std::error_code ignored;
  if (std::filesystem::is_symlink(target, ignored)) {
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ignored);
    if (!ignored) target = resolved;
  }
  if (target.parent_path().empty()) target = std::filesystem::path(".") / target;
#ifdef _WIN32
  nameMax = kDefaultNameMax;
  if (std::filesystem::is_directory(target, ignored)) return EISDIR;
#else
  const long max = ::pathconf(target.parent_path().c_str(), _PC_NAME_MAX);
  nameMax = max > 0 ? static_cast<std::size_t>(max) : kDefaultNameMax;
  if (target.filename().string().size() > nameMax) return ENAMETOOLONG;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return EISDIR;
    // Renaming over a write-protected file would go through; the protection must hold.
    if (::access(target.c_str(), W_OK) != 0) return errno;
  }
#endif
  return 0;
}

// The list's bytes, formatted a buffer at a time and handed to `temp`.
class ListBytes {
 public:
  ListBytes(TempFile& temp, const WriteOptions& options)
      : temp_(temp),
        options_(options),
        buffer_(std::make_unique_for_overwrite<char[]>(kBufferBytes)),
        lineSize_(kStarRowLength + options.lineEnd.size()) {}

  bool Write(const RowStore& rows, int& error) {
    char* out = buffer_.get();
    out = Line(out, kExportHeader.data(), kExportHeader.size());
    char* const last = buffer_.get() + kBufferBytes - lineSize_;  // room for one more line
    const std::string_view end = options_.lineEnd;
    const char decimal = options_.decimal;
    const std::size_t count = rows.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (out > last) {
        if (!Flush(out, error)) return false;
        out = buffer_.get();
      }
      FormatStarRowTo(out, rows[i], decimal);
      out += kStarRowLength;
      std::memcpy(out, end.data(), end.size());
      out += end.size();
    }
    return Flush(out, error);
  }

 private:
  char* Line(char* out, const char* text, std::size_t size) {
    std::memcpy(out, text, size);
    out += size;
    std::memcpy(out, options_.lineEnd.data(), options_.lineEnd.size());
    return out + options_.lineEnd.size();
  }

  // Writes the buffer up to `end`. The injected fault writes what fits under the limit, then
  // fails as a full disk does.
  bool Flush(const char* end, int& error) {
    std::size_t size = static_cast<std::size_t>(end - buffer_.get());
    const bool injected = size > options_.failAfterBytes - written_;
    if (injected) size = static_cast<std::size_t>(options_.failAfterBytes - written_);
    if (!temp_.Write(buffer_.get(), size, error)) return false;
    written_ += size;
    if (injected) error = ENOSPC;
    return !injected;
  }

  TempFile& temp_;
  const WriteOptions& options_;
  std::unique_ptr<char[]> buffer_;
  std::size_t lineSize_;
  std::uint64_t written_ = 0;
};

// The temporary file as a byte sink; the first failure is kept in `error`.
class TempFileSink : public ByteSink {
 public:
  TempFileSink(TempFile& temp, int& error) : temp_(temp), error_(error) {}
  bool Write(const char* data, std::size_t size) override {
    return temp_.Write(data, size, error_);
  }

 private:
  TempFile& temp_;
  int& error_;
};

// Writes the bytes that `body(temp, error)` writes into a temporary file and puts it in the
// target's place.
template <typename Body>
WriteOutcome WriteThroughTemporary(const std::string& path, Body&& body) {
  std::filesystem::path target(path);
  if (IsInvalidName(target.filename().string()))
    return {WriteStatus::InvalidName, "not a valid file name"};
  std::size_t nameMax = kDefaultNameMax;
  if (const int error = CheckTarget(target, nameMax); error != 0) return Failure(error);

  int error = 0;
  TempFile temp;
  if (!temp.Create(target, nameMax, error)) return Failure(error);
  temp.TakeModeOf(target);
  if (!body(temp, error) || !temp.Finish(error) || !temp.RenameOver(target, error))
    return Failure(error == 0 ? EIO : error);
  return {};
}

template <typename Body>
WriteOutcome Guarded(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Failure(ENOMEM);
  } catch (const std::exception& e) {
    return {WriteStatus::Failed, e.what()};
  }
}

}  // namespace

WriteOutcome WriteStarList(const std::string& path, const RowStore& rows,
                           const WriteOptions& options) {
  return Guarded([&] {
    return WriteThroughTemporary(path, [&](TempFile& temp, int& error) {
      ListBytes bytes(temp, options);
      return bytes.Write(rows, error);
    });
  });
}

WriteOutcome WriteListFile(const std::string& path, const std::function<bool(ByteSink&)>& produce) {
  return Guarded([&] {
    return WriteThroughTemporary(path, [&](TempFile& temp, int& error) {
      TempFileSink sink(temp, error);
      return produce(sink);
    });
  });
}

}  // namespace zarnak

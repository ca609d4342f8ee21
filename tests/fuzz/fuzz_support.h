// What the fuzz targets share: a scratch folder for the files a target writes, writing the
// fuzzer's bytes into a file, and a check that stops the run with the failed condition.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A broken property is a finding: print it and abort, so that libFuzzer keeps the input.
#define ZARNAK_FUZZ_CHECK(condition)                                                      \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

namespace zarnak::fuzz {

// A folder of this process's own, made at first use and removed at exit: under TMPDIR when it
// is set, else in memory (/dev/shm) where there is one, since every run writes its files anew.
inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    if (tmp == nullptr && std::filesystem::is_directory("/dev/shm")) base = "/dev/shm";
    std::string pattern = base + "/zarnak-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return pattern;
  }();
  static const int removeAtExit = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  (void)removeAtExit;
  return folder;
}

// Replaces the file at `path` with exactly these bytes.
inline void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ZARNAK_FUZZ_CHECK(fd >= 0);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    ZARNAK_FUZZ_CHECK(n > 0);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// A number field of an index line read straight off the file's bytes, as the rules read it:
// blanks, then at least one digit, to the field's end. Written apart from the program's reader,
// so that the fuzzers check it.
inline std::optional<std::uint64_t> WholeNumber(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i == field.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(field[i] - '0');
  }
  return value;
}

inline bool AllPrintable(std::string_view text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

// Takes fixed-size fields off the front of the fuzzer's input; zeros once it runs out.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint32_t Take(std::size_t bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      value = value << 8 | (pos_ < size_ ? data_[pos_] : 0u);
      if (pos_ < size_) ++pos_;
    }
    return value;
  }
  // Any double at all, infinities and NaN included, from eight bytes.
  double TakeDouble() {
    const std::uint64_t bits = std::uint64_t{Take(4)} << 32 | Take(4);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  const std::uint8_t* rest() const { return data_ + pos_; }
  std::size_t rest_size() const { return size_ - pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace zarnak::fuzz

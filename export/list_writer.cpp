#include "export/list_writer.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>

#include "catalog/row_text.h"
#include "catalog/star_row.h"
#include "export/replacement_file.h"
#include "system/guarded.h"
#include "system/system_paths.h"

namespace zarnak {

namespace {

// The buffer reserved for the header, and for the rows a piece at a time when memory for the
// pieces of every core cannot be had.
constexpr std::size_t kBufferBytes = std::size_t{8} << 20;

// A name that no file can have: empty, a folder's name, wildcards (the dialog's "*.txt" taken
// as it stands), control characters, and those the system itself reserves.
bool IsInvalidName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return true;
  for (unsigned char c : name)
    if (c < 0x20 || c == '*' || c == '?') return true;
  return SystemRefusesName(name);
}

// The buffer the rows are formatted into: part of the program from its start, so that a list is
// still written when the search before it used up the memory. An export running while another
// has it takes memory of its own.
class FormatBuffer {
 public:
  FormatBuffer() {
    bool expected = false;
    if (reserveTaken_.compare_exchange_strong(expected, true)) {
      data_ = reserve_;
    } else {
      own_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
      data_ = own_.get();
    }
  }
  ~FormatBuffer() {
    if (data_ == reserve_) reserveTaken_ = false;
  }
  FormatBuffer(const FormatBuffer&) = delete;
  FormatBuffer& operator=(const FormatBuffer&) = delete;
  char* get() const { return data_; }

 private:
  static inline char reserve_[kBufferBytes];
  static inline std::atomic<bool> reserveTaken_{false};
  std::unique_ptr<char[]> own_;
  char* data_ = nullptr;
};

// The list's bytes, formatted a buffer at a time and handed to `temp`.
class ListBytes {
 public:
  ListBytes(ReplacementFile& temp, const WriteOptions& options) : temp_(temp), options_(options) {}

  // The header, then the rows, formatted on every core a piece at a time and written in order;
  // the reserved buffer serves alone when memory for the pieces cannot be had.
  bool Write(const RowStore& rows, WriteOutcome& failure) {
    char* const header = Line(buffer_.get(), kExportHeader.data(), kExportHeader.size());
    if (!Flush(buffer_.get(), static_cast<std::size_t>(header - buffer_.get()), failure))
      return false;
    RowTextOptions text;
    text.decimal = options_.decimal;
    text.lineEnd = options_.lineEnd;
    text.spare = buffer_.get();
    text.spareBytes = kBufferBytes;
    return WriteRowText(
        rows, text, [&](const char* data, std::size_t size) { return Flush(data, size, failure); });
  }

 private:
  char* Line(char* out, const char* text, std::size_t size) {
    std::memcpy(out, text, size);
    out += size;
    std::memcpy(out, options_.lineEnd.data(), options_.lineEnd.size());
    return out + options_.lineEnd.size();
  }

  // Writes `size` bytes. The injected fault writes what fits under the limit, then fails as a
  // full disk does.
  bool Flush(const char* data, std::size_t size, WriteOutcome& failure) {
    const bool injected = size > options_.failAfterBytes - written_;
    if (injected) size = static_cast<std::size_t>(options_.failAfterBytes - written_);
    if (!temp_.Write(data, size, failure)) return false;
    written_ += size;
    if (injected) failure = KnownFailure(Failure::DiskFull);
    return !injected;
  }

  ReplacementFile& temp_;
  const WriteOptions& options_;
  FormatBuffer buffer_;
  std::uint64_t written_ = 0;
};

// The temporary file as a byte sink; the first failure is kept in `failure`.
class TempFileSink : public ByteSink {
 public:
  TempFileSink(ReplacementFile& temp, WriteOutcome& failure) : temp_(temp), failure_(failure) {}
  bool Write(const char* data, std::size_t size) override {
    return temp_.Write(data, size, failure_);
  }

 private:
  ReplacementFile& temp_;
  WriteOutcome& failure_;
};

// The temporary file as a sink written out of order; the first failure is kept in `failure`.
class TempFileAccess : public RandomAccessSink {
 public:
  TempFileAccess(ReplacementFile& temp, WriteOutcome& failure) : temp_(temp), failure_(failure) {}
  bool WriteAt(std::uint64_t offset, const char* data, std::size_t size) override {
    WriteOutcome failure;
    return temp_.WriteAt(offset, data, size, failure) || Keep(failure);
  }
  bool ReadAt(std::uint64_t offset, char* data, std::size_t size) override {
    WriteOutcome failure;
    return temp_.ReadAt(offset, data, size, failure) || Keep(failure);
  }

 private:
  // A writer may go on after a failed write (a read of what did not get written then fails
  // too): the first failure is the one to report.
  bool Keep(const WriteOutcome& failure) {
    if (failure_.status == WriteStatus::Written) failure_ = failure;
    return false;
  }

  ReplacementFile& temp_;
  WriteOutcome& failure_;
};

// What a writer that goes back over what it wrote is told of a device or a FIFO, before it
// starts (and before a FIFO is opened, which would wait for a reader).
constexpr char kCannotGoBack[] =
    "a device or a FIFO cannot be gone back over, as this file must be while it is written";

// Writes the bytes that `body(temp, failure)` writes into a temporary file and puts it in the
// target's place; a writer that `goesBack` is refused a target written as it stands.
template <typename Body>
WriteOutcome WriteThroughTemporary(const std::string& path, const WriteOptions& faults, Body&& body,
                                   bool goesBack = false) {
  std::filesystem::path target = PathOfUtf8(path);
  if (IsInvalidName(Utf8OfPath(target.filename())))
    return {WriteStatus::InvalidName, "not a valid file name"};
  WriteOutcome failure;
  ReplacementFile temp(faults.namedTemporary, faults.killWhileCopyingAside);
  if (!temp.CheckTarget(target, failure)) return failure;
  if (goesBack && temp.WrittenAsItStands()) return {WriteStatus::Failed, kCannotGoBack};
  if (!temp.Create(target, failure)) return failure;
  if (!body(temp, failure) || !temp.Finish(failure) || !temp.RenameOver(target, failure)) {
    if (failure.status == WriteStatus::Written) failure = KnownFailure(Failure::InputOutput);
    return failure;
  }
  return {};
}

// Runs a write that must not end in an exception: running out of memory, or any other failure
// of the library, is a failed write in words for the user.
template <typename Body>
WriteOutcome GuardedWrite(Body&& body) {
  return Guarded(
      body, [] { return KnownFailure(Failure::OutOfMemory); },
      [](const std::exception& e) {
        return WriteOutcome{WriteStatus::Failed, e.what()};
      });
}

}  // namespace

WriteOutcome WriteStarList(const std::string& path, const RowStore& rows,
                           const WriteOptions& options) {
  return GuardedWrite([&] {
    return WriteThroughTemporary(path, options, [&](ReplacementFile& temp, WriteOutcome& failure) {
      ListBytes bytes(temp, options);
      return bytes.Write(rows, failure);
    });
  });
}

WriteOutcome WriteListFile(const std::string& path, const std::function<bool(ByteSink&)>& produce) {
  return GuardedWrite([&] {
    return WriteThroughTemporary(path, WriteOptions{},
                                 [&](ReplacementFile& temp, WriteOutcome& failure) {
                                   TempFileSink sink(temp, failure);
                                   return produce(sink);
                                 });
  });
}

WriteOutcome WriteRandomAccessFile(const std::string& path,
                                   const std::function<bool(RandomAccessSink&)>& produce) {
  return GuardedWrite([&] {
    return WriteThroughTemporary(
        path, WriteOptions{},
        [&](ReplacementFile& temp, WriteOutcome& failure) {
          TempFileAccess sink(temp, failure);
          return produce(sink);
        },
        true);
  });
}

}  // namespace zarnak

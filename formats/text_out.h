// Text on its way to a byte sink, a buffer at a time: where the text formats' heads, rows and
// ends go. After a failed write it takes no more.
#pragma once

#include <QIODevice>
#include <cstddef>
#include <string>
#include <string_view>

#include "export/byte_sink.h"

namespace zarnak {

class TextOut {
 public:
  static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

  explicit TextOut(ByteSink& sink) : sink_(sink) { buffer_.reserve(kBufferBytes); }

  void Add(std::string_view text) {
    if (buffer_.size() + text.size() > kBufferBytes) Flush();
    buffer_.append(text);
  }
  void Add(char c) {
    if (buffer_.size() == kBufferBytes) Flush();
    buffer_.push_back(c);
  }
  bool Flush() {
    if (ok_ && !buffer_.empty()) ok_ = sink_.Write(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok_;
  }
  // Bytes made elsewhere, in pieces large enough to go to the sink as they are.
  bool Write(const char* data, std::size_t size) {
    if (Flush()) ok_ = sink_.Write(data, size);
    return ok_;
  }
  bool Write(const std::string& piece) { return Write(piece.data(), piece.size()); }
  bool ok() const { return ok_; }
  // A stream fails only by its sink's writes, which are the sink's to report.
  const std::string& error() const { return kNoError; }

 private:
  static inline const std::string kNoError;
  ByteSink& sink_;
  std::string buffer_;
  bool ok_ = true;
};

// A QIODevice that hands what Qt's XML writer writes to a text output.
class TextOutDevice : public QIODevice {
 public:
  explicit TextOutDevice(TextOut& out) : out_(out) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    out_.Add(std::string_view(data, static_cast<std::size_t>(size)));
    return out_.ok() ? size : -1;
  }

 private:
  TextOut& out_;
};

}  // namespace zarnak

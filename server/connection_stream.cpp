#include "server/connection_stream.h"

#include <algorithm>
#include <cstring>

#include "server/connection_socket.h"

namespace zarnak {

namespace {

constexpr int kWaitSliceMs = 100;  // how often a waiting connection looks for the service's end

}  // namespace

ConnectionStream::ConnectionStream(socket_t socket, const std::atomic<bool>& stopping)
    : socket_(socket), stopping_(stopping), deadline_(Clock::now() + kRequestTime) {}

void ConnectionStream::StartRequest() {
  deadline_ = Clock::now() + kRequestTime;
  std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  requestBytes_ = scanned_ = lineStart_ = 0;
  pastRequestLine_ = false;
}

bool ConnectionStream::NextRequestComes() {
  if (begin_ < end_) return true;
  const auto until = Clock::now() + kKeepAliveTime;
  while (!stopping_ && Clock::now() < until) {
    switch (WaitForSocket(socket_, false, kWaitSliceMs)) {
      case SocketWait::Ready:
        return true;
      case SocketWait::Failed:
        return false;
      case SocketWait::TimedOut:
        break;
    }
  }
  return false;
}

// The head ends as the library's reader ends it: lines end at LF, and the first line after the
// request line that is CR LF alone is the blank line. Only the first kMaxRequestHead bytes of the
// request count.
bool ConnectionStream::FindHeadEnd() {
  const std::size_t limit = std::min(end_, kMaxRequestHead);
  while (scanned_ < limit) {
    const char* line = buffer_.data() + scanned_;
    const auto* lf = static_cast<const char*>(std::memchr(line, '\n', limit - scanned_));
    if (lf == nullptr) {
      scanned_ = limit;
      break;
    }
    const std::size_t at = static_cast<std::size_t>(lf - buffer_.data());
    scanned_ = at + 1;
    if (pastRequestLine_ && at == lineStart_ + 1 && buffer_[lineStart_] == '\r') return true;
    pastRequestLine_ = true;
    lineStart_ = at + 1;
  }
  return false;
}

ConnectionStream::Head ConnectionStream::AwaitHead() {
  for (;;) {
    if (FindHeadEnd()) return Head::Whole;
    if (end_ >= kMaxRequestHead) return Head::TooLarge;
    if (Receive() <= 0) return Head::Cut;
  }
}

void ConnectionStream::AnswerTooLarge() {
  static constexpr char kAnswer[] =
      "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain\r\n"
      "Content-Length: 33\r\nConnection: close\r\n\r\nThe request's head is too large.\n";
  write(kAnswer, sizeof kAnswer - 1);
}

bool ConnectionStream::is_readable() const {
  return !stopping_ && Clock::now() < deadline_;
}

bool ConnectionStream::is_writable() const {
  return !stopping_ && !failed_;
}

// The library reads a request's line and headers a byte at a time, so the bytes come from the
// buffer that one socket read fills: a wait and a read per byte would cost a large head its
// deadline where system calls are slow (under Wine, some 0.3 ms a byte put any head of more than
// about 16 KB past its 5 s). What follows the head (a body) is read within the same
// kMaxRequestHead bytes of the request and its deadline.
ssize_t ConnectionStream::read(char* data, std::size_t size) {
  if (requestBytes_ >= kMaxRequestHead) {
    readFailed_ = true;
    return -1;
  }
  size = std::min(size, kMaxRequestHead - requestBytes_);
  if (begin_ == end_) {
    begin_ = end_ = 0;
    const long got = Receive();
    if (got <= 0) {
      if (got < 0) readFailed_ = true;
      return got;
    }
  }
  size = std::min(size, end_ - begin_);
  std::memcpy(data, buffer_.data() + begin_, size);
  begin_ += size;
  requestBytes_ += size;
  return static_cast<ssize_t>(size);
}

ssize_t ConnectionStream::write(const char* data, std::size_t size) {
  std::size_t sent = 0;
  auto stalledAt = Clock::now() + kStalledWriteTime;
  while (sent < size) {
    if (stopping_ || failed_ || Clock::now() >= stalledAt) {
      failed_ = true;
      return -1;
    }
    const SocketWait wait = WaitForSocket(socket_, true, kWaitSliceMs);
    if (wait == SocketWait::Failed) {
      failed_ = true;
      return -1;
    }
    if (wait == SocketWait::TimedOut) continue;
    const long put = SendSome(socket_, data + sent, size - sent);
    if (put > 0) {
      sent += static_cast<std::size_t>(put);
      stalledAt = Clock::now() + kStalledWriteTime;
    } else if (put < 0 && WaitForSocket(socket_, true, 0) == SocketWait::Failed) {
      failed_ = true;
      return -1;
    }
  }
  return static_cast<ssize_t>(size);
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  SocketAddress(socket_, true, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  SocketAddress(socket_, false, ip, port);
}

// One read of the socket into the buffer's free end, waited for until the request's deadline:
// the bytes read, 0 when the client closed its side, -1 past the deadline, on a stop or a failure.
long ConnectionStream::Receive() {
  while (!stopping_) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() <= 0) return -1;
    switch (WaitForSocket(socket_, false,
                          static_cast<int>(std::min<long long>(left.count(), kWaitSliceMs)))) {
      case SocketWait::Failed:
        return -1;
      case SocketWait::TimedOut:
        continue;
      case SocketWait::Ready: {
        const long got = ReceiveSome(socket_, buffer_.data() + end_, buffer_.size() - end_);
        if (got > 0) end_ += static_cast<std::size_t>(got);
        return got < 0 ? -1 : got;
      }
    }
  }
  return -1;
}

}  // namespace zarnak

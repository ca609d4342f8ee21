#include "server/connection_stream.h"

#include <algorithm>
#include <cstring>

#include "server/connection_socket.h"

namespace zarnak {

namespace {

constexpr int kWaitSliceMs = 100;  // how often a waiting read or write looks for the service's end
constexpr std::size_t kFirstBuffer = 4096;
constexpr std::size_t kLargestBuffer = kMaxRequestHead + 4096;
constexpr std::size_t kSmallestRead = 2048;  // the buffer grows when less is free

}  // namespace

ConnectionStream::ConnectionStream(socket_t socket, const std::atomic<bool>& stopping,
                                   Clock::duration sendTimeout)
    : socket_(socket),
      stopping_(stopping),
      sendTimeout_(sendTimeout),
      deadline_(Clock::now() + kRequestTime),
      idleEnds_(deadline_),
      buffer_(kFirstBuffer) {}

ConnectionStream::~ConnectionStream() {
  CloseConnection(socket_);
}

void ConnectionStream::NextRequest() {
  const auto now = Clock::now();
  deadline_ = now + kRequestTime;
  idleEnds_ = now + kKeepAliveTime;
  std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  requestBytes_ = scanned_ = lineStart_ = 0;
  pastRequestLine_ = false;
  ++answered_;
  status_ = 0;
}

ConnectionStream::Clock::time_point ConnectionStream::WaitEnds() const {
  return begun() ? deadline_ : std::min(deadline_, idleEnds_);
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

ConnectionStream::Head ConnectionStream::Look() {
  if (FindHeadEnd()) return Head::Whole;
  if (end_ >= kMaxRequestHead) return Head::TooLarge;
  if (readFailed_) return Head::Failed;
  return ended_ ? Head::Ended : Head::Partial;
}

ConnectionStream::Head ConnectionStream::Gather() {
  if (ReadSocket() < 0) readFailed_ = true;
  return Look();
}

ConnectionStream::Head ConnectionStream::AwaitHead(Clock::duration most) {
  const auto until = std::min(Clock::now() + most, WaitEnds());
  Head head = Look();
  while (head == Head::Partial && !stopping_) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0 || WaitForSocket(socket_, false, static_cast<int>(left)) != SocketWait::Ready)
      break;
    head = Gather();
  }
  return head;
}

std::string ConnectionStream::Client() const {
  std::string ip;
  int port = 0;
  get_remote_ip_and_port(ip, port);
  return ip;
}

std::string ConnectionStream::RequestLine() const {
  const std::size_t most = std::min(end_, std::size_t{300});
  const auto* lf = static_cast<const char*>(std::memchr(buffer_.data(), '\n', most));
  std::size_t size = lf != nullptr ? static_cast<std::size_t>(lf - buffer_.data()) : most;
  if (size > 0 && buffer_[size - 1] == '\r') --size;
  return std::string(buffer_.data(), size);
}

void ConnectionStream::AnswerAtOnce(const std::string& answer) {
  if (WaitForSocket(socket_, true, 0) == SocketWait::Ready)
    SendSome(socket_, answer.data(), answer.size());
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

// Every write is taken whole within the send timeout of the last bytes taken. The first write of
// an answer is its status line and headers (the library writes them in one piece): its status
// is kept, past any interim 1xx answer.
ssize_t ConnectionStream::write(const char* data, std::size_t size) {
  if (status_ < 200 && size >= 12 && std::memcmp(data, "HTTP/1.", 7) == 0) {
    int status = 0;
    for (int i = 9; i < 12 && data[i] >= '0' && data[i] <= '9'; ++i)
      status = status * 10 + (data[i] - '0');
    status_ = status;
  }
  std::size_t sent = 0;
  auto stalledAt = Clock::now() + sendTimeout_;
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
      stalledAt = Clock::now() + sendTimeout_;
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

// One read of the socket, which is readable, into the buffer's free end (grown if little is
// free): the bytes read, 0 when the client closed its side, -1 on a failure.
long ConnectionStream::ReadSocket() {
  if (ended_) return 0;
  if (buffer_.size() - end_ < kSmallestRead && buffer_.size() < kLargestBuffer)
    buffer_.resize(std::min(kLargestBuffer, std::max(buffer_.size() * 2, end_ + kSmallestRead)));
  if (end_ == buffer_.size()) return -1;
  const long got = ReceiveSome(socket_, buffer_.data() + end_, buffer_.size() - end_);
  if (got > 0) end_ += static_cast<std::size_t>(got);
  if (got == 0) ended_ = true;
  return got < 0 ? -1 : got;
}

// One read of the socket, waited for until the request's deadline: the bytes read, 0 when the
// client closed its side, -1 past the deadline, on a stop or a failure.
long ConnectionStream::Receive() {
  while (!stopping_ && !ended_) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() <= 0) return -1;
    switch (WaitForSocket(socket_, false,
                          static_cast<int>(std::min<long long>(left.count(), kWaitSliceMs)))) {
      case SocketWait::Failed:
        return -1;
      case SocketWait::TimedOut:
        continue;
      case SocketWait::Ready:
        return ReadSocket();
    }
  }
  return ended_ ? 0 : -1;
}

}  // namespace zarnak

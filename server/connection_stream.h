// A connection's bytes with the service's limits, as the HTTP library reads and writes them, and
// what the service keeps of a connection between its requests. A request's head (its line and
// headers, to the blank line) is gathered whole, within kMaxRequestHead bytes and before the
// request's deadline, before the library parses any of it (ConnectionQueue gathers it, a read
// at a time as the bytes come); every write must be taken within the send timeout, and none is
// made once the service stops.
#pragma once

// clang-format off
// Before cpp-httplib, which draws from std::mt19937.
#include "system/qt_random_engine.h"
#include <httplib.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "server/cone_server.h"

namespace zarnak {

class ConnectionStream : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  // A connection accepted now: its first request must be whole within kRequestTime.
  ConnectionStream(socket_t socket, const std::atomic<bool>& stopping, Clock::duration sendTimeout);
  // Closes the connection.
  ~ConnectionStream() override;
  ConnectionStream(const ConnectionStream&) = delete;
  ConnectionStream& operator=(const ConnectionStream&) = delete;

  // How the request's head stands: more may come; whole (the blank line within kMaxRequestHead
  // bytes of the request's start); over the size; the client closed its side before the head
  // was whole; or the socket failed.
  enum class Head { Partial, Whole, TooLarge, Ended, Failed };
  // With the bytes in hand.
  Head Look();
  // After one read of what came (the socket is readable: bytes, the client's end, or a failure).
  Head Gather();
  // After the reads that come within `most` (and before the wait ends), until the head is whole
  // or cannot be.
  Head AwaitHead(Clock::duration most);
  // Whether any byte of the request came.
  bool begun() const { return end_ > begin_; }
  // When the wait for the request ends: its deadline, or for a kept-alive connection of which
  // nothing of the next request came, kKeepAliveTime after its last answer.
  Clock::time_point WaitEnds() const;
  // The request's deadline: kRequestTime from the accept, or from the connection's last answer.
  Clock::time_point deadline() const { return deadline_; }

  // After an answer: the next request may begin within kKeepAliveTime and must be whole within
  // kRequestTime; bytes of it that came already stay.
  void NextRequest();
  // The requests answered on the connection before this one.
  std::size_t answered() const { return answered_; }
  // The status of the answer written to this request (0 while none was).
  int answerStatus() const { return status_; }
  // The client's address, for the log (empty when the system has none).
  std::string Client() const;
  // The request's first line as it came (at most a few hundred bytes), for the log.
  std::string RequestLine() const;
  // Writes `answer` whole if the socket takes it at once, else nothing: for the short answers
  // made while a connection waits (408, 431, 503), which never wait for a client.
  void AnswerAtOnce(const std::string& answer);

  // Whether a write failed, or a read did (the deadline passed, the socket failed, the request
  // went on past kMaxRequestHead), after which the connection's place in the client's bytes is
  // unknown.
  bool failed() const { return failed_ || readFailed_; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* data, std::size_t size) override;
  ssize_t write(const char* data, std::size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return socket_; }

 private:
  long Receive();
  long ReadSocket();
  bool FindHeadEnd();

  const socket_t socket_;
  const std::atomic<bool>& stopping_;
  const Clock::duration sendTimeout_;
  Clock::time_point deadline_;
  Clock::time_point idleEnds_;
  // The client's bytes: [begin_, end_) not yet handed to the library. A head is read into it
  // whole, so it grows to kMaxRequestHead bytes and one socket read more, from a few kB.
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t requestBytes_ = 0;  // bytes of the request handed to the library
  // The search for the head's end: how far the buffer was looked through, where its last line
  // began, and whether the request line was passed.
  std::size_t scanned_ = 0;
  std::size_t lineStart_ = 0;
  bool pastRequestLine_ = false;
  bool ended_ = false;  // the client closed its side
  bool failed_ = false;
  bool readFailed_ = false;
  std::size_t answered_ = 0;
  int status_ = 0;
};

}  // namespace zarnak

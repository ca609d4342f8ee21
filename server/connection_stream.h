// A connection's bytes with the service's limits, as the HTTP library reads and writes them:
// every read before the request's deadline, a request's head (its line and headers, to the
// blank line) whole within kMaxRequestHead bytes before the library parses any of it, every
// write taken within kStalledWriteTime, and none once the service stops.
#pragma once

// clang-format off
// Before cpp-httplib, which draws from std::mt19937.
#include "system/qt_random_engine.h"
#include <httplib.h>
// clang-format on

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

#include "server/cone_server.h"

namespace zarnak {

class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(socket_t socket, const std::atomic<bool>& stopping);

  // A request may come, from now on, within kRequestTime.
  void StartRequest();
  // Whether the next request of a kept-alive connection begins within kKeepAliveTime.
  bool NextRequestComes();

  // How a request's head came: whole (the blank line within kMaxRequestHead bytes of the
  // request's start), over the size, or cut off (the deadline passed, the client closed its
  // side, the socket failed, the service stops) with what came of it buffered.
  enum class Head { Whole, TooLarge, Cut };
  // Reads until the head is in the buffer, or it cannot be. The library then parses a head that
  // came whole or was cut off (and answers as its reader would); one over the size is answered
  // by AnswerTooLarge and never given to the library.
  Head AwaitHead();
  // The 431 of a request head over the size.
  void AnswerTooLarge();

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
  using Clock = std::chrono::steady_clock;

  long Receive();
  bool FindHeadEnd();

  const socket_t socket_;
  const std::atomic<bool>& stopping_;
  Clock::time_point deadline_;
  // The client's bytes: [begin_, end_) not yet handed to the library. A head is read into it
  // whole, so it holds kMaxRequestHead bytes and one socket read more.
  std::array<char, kMaxRequestHead + 4096> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t requestBytes_ = 0;  // bytes of the request handed to the library
  // The search for the head's end: how far the buffer was looked through, where its last line
  // began, and whether the request line was passed.
  std::size_t scanned_ = 0;
  std::size_t lineStart_ = 0;
  bool pastRequestLine_ = false;
  bool failed_ = false;
  bool readFailed_ = false;
};

}  // namespace zarnak

// The service's connections while no worker serves them. Each accepted connection, and each
// kept-alive one after an answer, waits here for its request's head to come whole, every one of
// them watched by one thread; only a connection whose head is whole goes to a worker, so that
// clients that send slowly, or nothing, hold no worker however many they are.
//
// Every wait is bounded: a request must be whole within kRequestTime of the accept (or of the
// connection's last answer; 408 otherwise), the next request of a kept-alive connection must
// begin within kKeepAliveTime, and a head over kMaxRequestHead bytes is answered 431. At most
// `most` connections wait at once, for their head or for a worker: past that, the one that has
// waited longest is closed first (one being let go after its last answer before any other), and
// when all of them have their head and wait for a worker, a new one is answered 503.
//
// A connection whose last answer is written is let go here too: its sending side is shut and
// what the client still sends is read and dropped for up to kLingerTime, so that the end of the
// answer is not lost to a reset.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "server/connection_socket.h"
#include "server/connection_stream.h"

namespace zarnak {

inline constexpr auto kLingerTime = std::chrono::seconds(1);

class ConnectionQueue {
 public:
  using Clock = ConnectionStream::Clock;

  ConnectionQueue(const std::atomic<bool>& stopping, std::size_t most, Clock::duration sendTimeout);
  ~ConnectionQueue();
  ConnectionQueue(const ConnectionQueue&) = delete;
  ConnectionQueue& operator=(const ConnectionQueue&) = delete;

  // Starts the thread that watches the waiting connections; false when it cannot wait.
  bool Start();
  // From the accepting thread, a connection as it is accepted.
  void Admit(socket_t socket);
  // A worker: the next connection whose request's head came whole, waiting until there is one;
  // null once Shutdown() was called.
  std::unique_ptr<ConnectionStream> Take();
  // A worker: a kept-alive connection after its answer (NextRequest() called), for its next
  // request.
  void Wait(std::unique_ptr<ConnectionStream> connection);
  // A worker: a connection after its last answer, to let go.
  void Release(std::unique_ptr<ConnectionStream> connection);
  // Ends the watching thread and closes every connection here; Take() returns null from now on.
  void Shutdown();

 private:
  struct Waiting {
    std::unique_ptr<ConnectionStream> connection;
    bool lettingGo = false;
    Clock::time_point since;  // when it came to wait
    Clock::time_point ends;   // when its wait ends
  };

  struct Ready {
    std::unique_ptr<ConnectionStream> connection;
    Clock::time_point since;  // when its head came whole
  };

  void Watch();
  void TakeArrivals(std::vector<Waiting>& waiting);
  void MakeRoom(std::vector<Waiting>& waiting);
  // What becomes of a waiting connection whose socket is readable, whose head stands as `head`,
  // or whose wait ended; each false when it no longer waits.
  bool Readable(Waiting& entry, Clock::time_point now);
  bool Place(Waiting& entry, ConnectionStream::Head head, Clock::time_point now);
  bool Waited(Waiting& entry, Clock::time_point now);
  void BecomeReady(std::unique_ptr<ConnectionStream> connection);
  static void LetGo(Waiting& entry, Clock::time_point now);

  const std::atomic<bool>& stopping_;
  const std::size_t most_;
  const Clock::duration sendTimeout_;
  SocketWaker waker_;
  std::thread watcher_;

  std::mutex mutex_;
  std::condition_variable readyCome_;
  std::vector<Waiting> arrived_;  // admitted, or back from a worker
  std::deque<Ready> ready_;       // a head whole, for a worker
  bool shutdown_ = false;
};

}  // namespace zarnak

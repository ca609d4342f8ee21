#include "server/connection_queue.h"

#include <algorithm>

#include "server/access_log.h"

namespace zarnak {

namespace {

constexpr int kLongestWaitMs = 1000;

// A whole answer of the few the queue makes itself, closing the connection.
std::string ShortAnswer(int status, const char* statusText, const std::string& text,
                        const char* moreHeaders = "") {
  return "HTTP/1.1 " + std::to_string(status) + " " + statusText +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
         "\r\nConnection: close\r\n" + moreHeaders + "\r\n" + text;
}

void AnswerTooLarge(ConnectionStream& connection) {
  connection.AnswerAtOnce(
      ShortAnswer(431, "Request Header Fields Too Large", "The request's head is too large.\n"));
  LogUnreadRequest(connection.Client(), "a request head over the size", 431);
}

void AnswerTooSlow(ConnectionStream& connection) {
  connection.AnswerAtOnce(ShortAnswer(
      408, "Request Timeout",
      "The request did not come whole within " + std::to_string(kRequestTime.count()) + " s.\n"));
  LogUnreadRequest(connection.Client(), "a request not whole in time", 408);
}

void AnswerBusy(ConnectionStream& connection, const char* why) {
  connection.AnswerAtOnce(ShortAnswer(503, "Service Unavailable",
                                      "The service is busy: ask again in a moment.\n",
                                      "Retry-After: 1\r\n"));
  LogUnreadRequest(connection.Client(), why, 503);
}

}  // namespace

ConnectionQueue::ConnectionQueue(const std::atomic<bool>& stopping, std::size_t most,
                                 Clock::duration sendTimeout)
    : stopping_(stopping), most_(std::max<std::size_t>(1, most)), sendTimeout_(sendTimeout) {}

ConnectionQueue::~ConnectionQueue() {
  Shutdown();
}

bool ConnectionQueue::Start() {
  if (!waker_.valid()) return false;
  watcher_ = std::thread([this] { Watch(); });
  return true;
}

void ConnectionQueue::Admit(socket_t socket) {
  auto connection = std::make_unique<ConnectionStream>(socket, stopping_, sendTimeout_);
  {
    const std::lock_guard lock(mutex_);
    if (shutdown_) return;
    arrived_.push_back({std::move(connection), false, Clock::now(), {}});
  }
  waker_.Wake();
}

std::unique_ptr<ConnectionStream> ConnectionQueue::Take() {
  std::unique_lock lock(mutex_);
  for (;;) {
    readyCome_.wait(lock, [this] { return shutdown_ || !ready_.empty(); });
    if (shutdown_) return nullptr;
    Ready next = std::move(ready_.front());
    ready_.pop_front();
    if (Clock::now() - next.since <= kWorkerWaitTime) return std::move(next.connection);
    lock.unlock();
    AnswerBusy(*next.connection, "a request no worker took in time");
    Release(std::move(next.connection));
    lock.lock();
  }
}

void ConnectionQueue::Wait(std::unique_ptr<ConnectionStream> connection) {
  if (connection->Look() == ConnectionStream::Head::Whole) {
    BecomeReady(std::move(connection));
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    if (shutdown_) return;
    arrived_.push_back({std::move(connection), false, Clock::now(), {}});
  }
  waker_.Wake();
}

void ConnectionQueue::Release(std::unique_ptr<ConnectionStream> connection) {
  {
    const std::lock_guard lock(mutex_);
    if (shutdown_) return;
    arrived_.push_back({std::move(connection), true, Clock::now(), {}});
  }
  waker_.Wake();
}

void ConnectionQueue::Shutdown() {
  {
    const std::lock_guard lock(mutex_);
    shutdown_ = true;
  }
  readyCome_.notify_all();
  waker_.Wake();
  if (watcher_.joinable()) watcher_.join();
  const std::lock_guard lock(mutex_);
  arrived_.clear();
  ready_.clear();
}

void ConnectionQueue::BecomeReady(std::unique_ptr<ConnectionStream> connection) {
  {
    const std::lock_guard lock(mutex_);
    if (shutdown_) return;
    ready_.push_back({std::move(connection), Clock::now()});
  }
  readyCome_.notify_one();
}

void ConnectionQueue::LetGo(Waiting& entry, Clock::time_point now) {
  ShutdownSending(entry.connection->socket());
  entry.lettingGo = true;
  entry.ends = now + kLingerTime;
}

// One pass: the connections that came join the waiting ones, room is made, and the wait lasts
// until a socket is readable, a wait ends, or another thread wakes it.
void ConnectionQueue::Watch() {
  std::vector<Waiting> waiting;
  std::vector<WatchedSocket> watched;
  for (;;) {
    {
      const std::lock_guard lock(mutex_);
      if (shutdown_) break;
    }
    TakeArrivals(waiting);
    MakeRoom(waiting);
    auto now = Clock::now();
    auto until = now + std::chrono::milliseconds(kLongestWaitMs);
    watched.assign(1, {waker_.socket()});
    for (const Waiting& entry : waiting) {
      watched.push_back({entry.connection->socket()});
      until = std::min(until, entry.ends);
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    if (!WaitForSockets(watched, static_cast<int>(std::max<long long>(0, wait)))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (watched[0].ready) waker_.Drain();
    now = Clock::now();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      Waiting& entry = waiting[i];
      bool stays = !watched[i + 1].ready || Readable(entry, now);
      if (stays && now >= entry.ends) stays = Waited(entry, now);
      if (stays && kept != i) waiting[kept] = std::move(entry);
      if (stays) ++kept;
    }
    waiting.resize(kept);
  }
}

void ConnectionQueue::TakeArrivals(std::vector<Waiting>& waiting) {
  std::vector<Waiting> arrived;
  {
    const std::lock_guard lock(mutex_);
    arrived.swap(arrived_);
  }
  const auto now = Clock::now();
  for (Waiting& entry : arrived) {
    if (entry.lettingGo) {
      LetGo(entry, now);
    } else if (!Place(entry, entry.connection->Look(), now)) {
      continue;
    }
    waiting.push_back(std::move(entry));
  }
}

// Beyond the limit, the connections being let go are closed first, then the one that has waited
// longest; one that has not had an answer yet, or was sending a request, is told the service
// is busy.
void ConnectionQueue::MakeRoom(std::vector<Waiting>& waiting) {
  std::size_t readyCount = 0;
  {
    const std::lock_guard lock(mutex_);
    readyCount = ready_.size();
  }
  while (!waiting.empty() && waiting.size() + readyCount > most_) {
    const auto victim =
        std::min_element(waiting.begin(), waiting.end(), [](const Waiting& a, const Waiting& b) {
          return a.lettingGo != b.lettingGo ? a.lettingGo : a.since < b.since;
        });
    ConnectionStream& connection = *victim->connection;
    if (!victim->lettingGo && (connection.begun() || connection.answered() == 0))
      AnswerBusy(connection, "a connection the service had no room for");
    *victim = std::move(waiting.back());
    waiting.pop_back();
  }
}

bool ConnectionQueue::Readable(Waiting& entry, Clock::time_point now) {
  if (entry.lettingGo) {
    char dropped[4096];
    return ReceiveSome(entry.connection->socket(), dropped, sizeof dropped) > 0;
  }
  return Place(entry, entry.connection->Gather(), now);
}

// Where a waiting connection goes once its head stands as `head`: to a worker when it is whole,
// or when the client ended it (the library answers what came, as its reader does), to be let go
// after a 431; it stays while more may come. False when it no longer waits here.
bool ConnectionQueue::Place(Waiting& entry, ConnectionStream::Head head, Clock::time_point now) {
  switch (head) {
    case ConnectionStream::Head::Partial:
      entry.ends = entry.connection->WaitEnds();
      return true;
    case ConnectionStream::Head::TooLarge:
      AnswerTooLarge(*entry.connection);
      LetGo(entry, now);
      return true;
    case ConnectionStream::Head::Whole:
      BecomeReady(std::move(entry.connection));
      return false;
    case ConnectionStream::Head::Ended:
      if (entry.connection->begun()) BecomeReady(std::move(entry.connection));
      return false;
    case ConnectionStream::Head::Failed:
      return false;
  }
  return false;
}

// A wait that ended: a request begun and not whole is answered 408 and let go; an idle
// connection, or one let go, is closed.
bool ConnectionQueue::Waited(Waiting& entry, Clock::time_point now) {
  if (entry.lettingGo || !entry.connection->begun()) return false;
  AnswerTooSlow(*entry.connection);
  LetGo(entry, now);
  return true;
}

}  // namespace zarnak

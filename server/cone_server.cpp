#include "server/cone_server.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "catalog/cone_search.h"
#include "export/byte_sink.h"
#include "formats/table_writer.h"
#include "server/cone_service.h"
#include "server/connection_socket.h"

namespace zarnak {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWaitSliceMs = 100;  // how often a waiting connection looks for the service's end
constexpr std::size_t kMaxRequestsPerConnection = 1000;
constexpr const char* kVoTableType = "text/xml;content=x-votable";

// Whether the library's answer on this thread's connection is being dropped (a head over the
// size), which then goes unlogged: the connection logs its own answer.
thread_local bool answerDropped = false;

// A connection's bytes with the service's limits: every read before the request's deadline and
// within its head's size, every write taken within kStalledWriteTime, and none once the service
// stops. A request over the size is answered 431 by the connection itself; what the library
// would have said is dropped. The library reads a request's line and headers a byte at a time,
// so the bytes come from a buffer that one socket read fills: a wait and a read per byte would
// cost a large head its deadline where system calls are slow (under Wine, some 0.3 ms a byte
// put any head of more than about 16 KB past its 5 s, to be refused with 400).
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(socket_t socket, const std::atomic<bool>& stopping)
      : socket_(socket), stopping_(stopping) {}

  // A request may come, from now on, within kRequestTime.
  void StartRequest() {
    deadline_ = Clock::now() + kRequestTime;
    headBytes_ = 0;
  }
  // Whether the next request of a kept-alive connection begins within kKeepAliveTime.
  bool NextRequestComes() {
    if (buffered_ < filled_) return true;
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
  bool tooLarge() const { return tooLarge_; }
  // Whether a write failed, or a read did (the deadline passed, the socket failed), after which
  // the connection's place in the client's bytes is unknown.
  bool failed() const { return failed_ || readFailed_; }

  bool is_readable() const override { return !stopping_ && Clock::now() < deadline_; }
  bool is_writable() const override { return !stopping_ && !failed_; }

  ssize_t read(char* data, std::size_t size) override {
    if (headBytes_ >= kMaxRequestHead) {
      tooLarge_ = true;
      answerDropped = true;
      return -1;
    }
    size = std::min(size, kMaxRequestHead - headBytes_);
    if (buffered_ == filled_) {
      const long got = Fill();
      if (got <= 0) {
        if (got < 0) readFailed_ = true;
        return got;
      }
    }
    size = std::min(size, filled_ - buffered_);
    std::memcpy(data, buffer_.data() + buffered_, size);
    buffered_ += size;
    headBytes_ += size;
    return static_cast<ssize_t>(size);
  }

  ssize_t write(const char* data, std::size_t size) override {
    if (tooLarge_) return static_cast<ssize_t>(size);  // the library's answer, dropped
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

  // The 431 of a request head over the size, written past the library.
  void AnswerTooLarge() {
    tooLarge_ = false;
    answerDropped = false;
    static constexpr char kAnswer[] =
        "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain\r\n"
        "Content-Length: 33\r\nConnection: close\r\n\r\nThe request's head is too large.\n";
    write(kAnswer, sizeof kAnswer - 1);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    SocketAddress(socket_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    SocketAddress(socket_, false, ip, port);
  }
  socket_t socket() const override { return socket_; }

 private:
  // One read of the socket into the empty buffer, waited for until the request's deadline:
  // the bytes read, 0 when the client closed its side, -1 past the deadline, on a stop or a
  // failure.
  long Fill() {
    buffered_ = filled_ = 0;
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
          const long got = ReceiveSome(socket_, buffer_.data(), buffer_.size());
          if (got > 0) filled_ = static_cast<std::size_t>(got);
          return got < 0 ? -1 : got;
        }
      }
    }
    return -1;
  }

  const socket_t socket_;
  const std::atomic<bool>& stopping_;
  Clock::time_point deadline_ = Clock::now() + kRequestTime;
  std::size_t headBytes_ = 0;
  std::array<char, 4096> buffer_;
  std::size_t buffered_ = 0;  // bytes of the buffer handed out
  std::size_t filled_ = 0;    // bytes in the buffer
  bool tooLarge_ = false;
  bool failed_ = false;
  bool readFailed_ = false;
};

// The answer's bytes into the library's chunked transfer.
class ChunkSink : public ByteSink {
 public:
  explicit ChunkSink(httplib::DataSink& sink) : sink_(sink) {}
  bool Write(const char* data, std::size_t size) override { return sink_.write(data, size); }

 private:
  httplib::DataSink& sink_;
};

// What a cone's search is ended by: the service's end, a client gone, the row limit.
struct SearchEnded {};

// The request's target for the access log, bytes outside printable ASCII as \xNN.
std::string Printable(const std::string& text, std::size_t most = 300) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < most; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  if (text.size() > most) out += "...";
  return out;
}

// What the log says of the answer, set by the handler on the thread that writes it.
thread_local std::string answerNote;

}  // namespace

class ConeServer::Http : public httplib::Server {
 public:
  explicit Http(ServerSettings settings) : settings_(std::move(settings)) {
    summary_ = SummarizeCatalog(settings_.catalog);
    const unsigned threads = std::max(1u, settings_.threads);
    new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    set_payload_max_length(16 * 1024);
    // An answer goes in several writes (head, chunks, end): none waits for the last one's ACK.
    set_tcp_nodelay(true);
    Get("/scs", [this](const httplib::Request& request, httplib::Response& response) {
      ConeSearch(request, response);
    });
    Get("/availability", [](const httplib::Request&, httplib::Response& response) {
      answerNote.clear();
      response.set_content(AvailabilityDocument(), "text/xml;charset=UTF-8");
    });
    Get("/", [this](const httplib::Request& request, httplib::Response& response) {
      answerNote.clear();
      std::string host = request.get_header_value("Host");
      // The address the client used, if it is a plain host[:port]; ours otherwise.
      const bool plain =
          !host.empty() && host.size() < 256 && std::all_of(host.begin(), host.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ':' ||
                   c == '-' || c == '[' || c == ']';
          });
      if (!plain)
        host = base_;
      else
        host = "http://" + host;
      response.set_content(ServicePage(settings_.catalog, summary_, host),
                           "text/html;charset=UTF-8");
    });
    set_error_handler([](const httplib::Request&, httplib::Response& response) {
      answerNote.clear();
      if (response.body.empty())
        response.set_content("zarnak-server: HTTP status " + std::to_string(response.status) +
                                 "; the cone search is at /scs\n",
                             "text/plain");
    });
    set_logger([](const httplib::Request& request, const httplib::Response& response) {
      if (answerDropped) return;
      std::string line = request.remote_addr + " \"" + Printable(request.method) + " " +
                         Printable(request.target) + "\" " + std::to_string(response.status);
      if (!answerNote.empty()) line += " " + answerNote;
      line += "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
      answerNote.clear();
    });
  }

  void set_base(std::string base) { base_ = std::move(base); }
  std::atomic<bool> stopping{false};

 private:
  bool process_and_close_socket(socket_t socket) override {
    ConnectionStream stream(socket, stopping);
    bool ok = false;
    for (std::size_t count = 0; count < kMaxRequestsPerConnection && !stopping; ++count) {
      if (count > 0 && !stream.NextRequestComes()) break;
      stream.StartRequest();
      bool closed = false;
      ok = process_request(stream, count + 1 == kMaxRequestsPerConnection, closed, nullptr);
      if (stream.tooLarge()) {
        stream.AnswerTooLarge();
        std::string ip;
        int port = 0;
        stream.get_remote_ip_and_port(ip, port);
        const std::string line = ip + " (a request head over the size) 431\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        break;
      }
      if (!ok || closed || stream.failed()) break;
    }
    CloseConnection(socket);
    return ok;
  }

  void ConeSearch(const httplib::Request& request, httplib::Response& response) {
    answerNote.clear();
    const QueryParameters parameters(request.params.begin(), request.params.end());
    ConeQuery query;
    std::string error;
    if (!ParseConeQuery(parameters, query, error)) {
      answerNote = "refused: " + error;
      response.set_content(ErrorVoTable(error), kVoTableType);
      return;
    }
    response.set_chunked_content_provider(
        kVoTableType,
        [this, query](std::size_t, httplib::DataSink& sink) { return StreamCone(query, sink); });
  }

  // Writes the cone's VOTable as its zones are read; false when it was cut off (the client
  // gone, the service stopping, the catalogue unreadable), which closes the connection. With a
  // row limit the first rows are held until the limit is passed or the search ends, since the
  // RESOURCE says before its table (VOTable 1.1) whether the rows were cut.
  bool StreamCone(const ConeQuery& query, httplib::DataSink& sink) {
    ChunkSink out(sink);
    // VOTable 1.1, the version of the Simple Cone Search 1.03, with the UCD1 words its clients
    // look for.
    TableOptions table;
    table.format = ListFormat::VoTable;
    table.columns.distance = true;
    table.columns.photometry = query.verb != 1;
    table.votable.version = VoTableVersion::V1_1;
    table.votable.ucd = UcdWords::Ucd1;
    table.votable.description =
        "Stars of the USNO-SA1.0 catalogue family in a cone, served by zarnak-server";
    table.workers = 0;  // the other requests have the other cores
    bool& overflow = table.votable.overflow;
    std::size_t written = 0;
    bool cut = false;
    SearchOutcome outcome;
    try {
      std::vector<ListedStar> held;
      std::unique_ptr<TableWriter> writer;
      if (!settings_.maxRows) writer = MakeTableWriter(out, table);
      if (!query.empty) {
        QueryWindow band;
        band.faintLimit = std::numeric_limits<double>::infinity();
        band.brightLimit = -std::numeric_limits<double>::infinity();
        try {
          outcome = SearchCones({query.cone}, band, settings_.catalog,
                                [&](std::vector<ListedStar>& stars) {
                                  if (stopping) throw SearchEnded{};
                                  if (!writer) {
                                    held.insert(held.end(), stars.begin(), stars.end());
                                    if (held.size() > *settings_.maxRows) {
                                      overflow = true;
                                      throw SearchEnded{};
                                    }
                                    return;
                                  }
                                  written += stars.size();
                                  if (!writer->Add(stars)) throw SearchEnded{};
                                });
        } catch (const SearchEnded&) {
          cut = !overflow;
        }
      }
      if (!writer) {
        writer = MakeTableWriter(out, table);
        if (overflow) held.resize(*settings_.maxRows);
        written = held.size();
        if (!held.empty() && !writer->Add(held)) cut = true;
      }
      if (!cut && outcome.ok() && writer->Finish()) {
        sink.done();
        answerNote = std::to_string(written) + (overflow ? " rows (overflow)" : " rows");
        return true;
      }
    } catch (const std::bad_alloc&) {
      outcome = OutOfMemoryOutcome();
    }
    answerNote =
        std::to_string(written) + " rows, cut off: " +
        (outcome.ok() ? stopping ? "the service stops" : "the client is gone" : outcome.message);
    return false;
  }

  const ServerSettings settings_;
  CatalogSummary summary_;
  std::string base_;
};

ConeServer::ConeServer(ServerSettings settings)
    : http_(std::make_unique<Http>(std::move(settings))) {}

ConeServer::~ConeServer() = default;

int ConeServer::Bind(const std::string& host, int port) {
  int bound = -1;
  if (port == 0) {
    bound = http_->bind_to_any_port(host);
  } else if (http_->bind_to_port(host, port)) {
    bound = port;
  }
  if (bound > 0) {
    const bool v6 = host.find(':') != std::string::npos;
    http_->set_base("http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(bound));
  }
  return bound;
}

bool ConeServer::Run() {
  return http_->listen_after_bind();
}

void ConeServer::Stop() {
  http_->stopping = true;
  http_->stop();
}

}  // namespace zarnak

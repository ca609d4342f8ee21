#include "server/cone_server.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalog/cone_search.h"
#include "export/byte_sink.h"
#include "formats/table_writer.h"
#include "server/access_log.h"
#include "server/cone_service.h"
#include "server/connection_queue.h"
#include "server/connection_socket.h"
#include "server/connection_stream.h"
#include "server/http_adapter.h"
#include "server/listen_address.h"
#include "server/request_rules.h"

namespace zarnak {

namespace {

constexpr std::size_t kMaxRequestsPerConnection = 1000;
// How long a worker waits for the next request of a connection it has answered before the queue
// waits for it: a client that keeps its connection sends the next at once, and the worker spares
// the queue's thread two hand-overs, while an idle client holds a worker this long at most.
constexpr auto kNextRequestTime = std::chrono::milliseconds(5);
constexpr const char* kVoTableType = "text/xml;content=x-votable";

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

// The header that carries a refusal decided before routing to the route that answers it; what
// a client sends under this name is dropped first.
constexpr const char* kRefusalHeader = "Zarnak-Refusal";

// A line of the access log for an answer of the library's or of a route: the client's address,
// the request's method and target, the answer's status, and what the service adds (a cone's
// rows, a refusal's reason).
struct LogLine {
  std::string client, method, target;
  int status = 0;
  std::string note;

  LogLine(const httplib::Request& request, int status)
      : client(request.remote_addr),
        method(request.method),
        target(request.target),
        status(status) {}
  void Write() const { LogRequest(client, method, target, status, note); }
};

// The status the library gives the answer of a handler that left it unset: 206 to a range
// request, 200 otherwise.
int HandledStatus(const httplib::Request& request) {
  return request.ranges.empty() ? 200 : 206;
}

// After an answer of 400 or more the connection's next bytes cannot be trusted to begin a
// request (but after a 404, the answer to a request well read for a path the service has not).
bool ClosesConnection(int status) {
  return status >= 400 && status != 404;
}

// What the library runs in by way of a task queue: each connection as it is accepted, handed on
// at once on the accepting thread (to the service's ConnectionQueue).
class HandOver : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> task) override { task(); }
  void shutdown() override {}
};

}  // namespace

// The service's HTTP side: the library's server with the three routes, the queue where the
// connections wait between their requests and the workers that answer them. Each answer writes
// its own line of the access log: the routes theirs, the error handler those of the answers the
// library makes itself to a request it read (an unknown path, a refusal), the worker that of a
// request the library could not read, and the queue those it makes itself (431, 408, 503).
class ConeServer::Endpoints {
 public:
  explicit Endpoints(ServerSettings settings)
      : settings_(std::move(settings)),
        summary_(SummarizeCatalog(settings_.catalog)),
        queue_(stopping_, WaitingConnections(settings_.threads), settings_.sendTimeout),
        http_([this](socket_t socket) { queue_.Admit(socket); }) {
    http_.new_task_queue = [] { return new HandOver; };
    http_.set_socket_options(ListenAlone);
    http_.set_payload_max_length(16 * 1024);
    // What the answers say of a kept-alive connection (the service keeps it so, not the library).
    http_.set_keep_alive_timeout(std::chrono::seconds(kKeepAliveTime).count());
    http_.set_keep_alive_max_count(kMaxRequestsPerConnection);
    // An answer goes in several writes (head, chunks, end): none waits for the last one's ACK.
    http_.set_tcp_nodelay(true);
    http_.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
      if (!request.has_header(kRefusalHeader)) return httplib::Server::HandlerResponse::Unhandled;
      const std::string refusal = request.get_header_value(kRefusalHeader);
      std::from_chars(refusal.data(), refusal.data() + refusal.size(), response.status);
      if (response.status == 405) response.set_header("Allow", "GET, HEAD");
      response.set_content(refusal.substr(refusal.find(' ') + 1) + "\n", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    });
    http_.Get("/scs", [this](const httplib::Request& request, httplib::Response& response) {
      ConeSearch(request, response);
    });
    http_.Get("/availability", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(AvailabilityDocument(), "text/xml;charset=UTF-8");
      LogLine(request, HandledStatus(request)).Write();
    });
    http_.Get("/", [this](const httplib::Request& request, httplib::Response& response) {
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
      LogLine(request, HandledStatus(request)).Write();
    });
    // The answers the library makes to a request it read, and those refused before routing, with
    // the reason. One to a request it could not read says that the connection closes, and the
    // worker, which knows the client, logs it.
    http_.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
      if (response.body.empty())
        response.set_content("zarnak-server: HTTP status " + std::to_string(response.status) +
                                 "; the cone search is at /scs\n",
                             "text/plain");
      if (request.remote_addr.empty()) {
        response.set_header("Connection", "close");
        return;
      }
      LogLine line(request, response.status);
      if (request.has_header(kRefusalHeader)) {
        const std::string refusal = request.get_header_value(kRefusalHeader);
        line.note = "refused: " + refusal.substr(refusal.find(' ') + 1);
      }
      line.Write();
    });
  }

  int Bind(const std::string& host, int port, std::string& error) {
    int bound = -1;
    if (port == 0) {
      bound = http_.bind_to_any_port(host);
    } else if (http_.bind_to_port(host, port)) {
      bound = port;
    }
    if (bound <= 0) {
      error = WhyCannotListen(host, port);
      return -1;
    }
    http_.WidenBacklog(static_cast<int>(kMaxWaitingConnections));
    const bool v6 = host.find(':') != std::string::npos;
    base_ = "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(bound);
    if (IsLoopbackHost(host)) loopbackHost_ = host;
    return bound;
  }

  // The library's accepting loop hands each connection to the queue; the workers answer those
  // whose request came, until the service stops.
  bool Run() {
    if (!queue_.Start()) return false;
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < std::max(1u, settings_.threads); ++i)
      workers.emplace_back([this] { Work(); });
    const bool served = stopping_ || http_.listen_after_bind();  // a stop may come before
    stopping_ = true;
    queue_.Shutdown();
    for (std::thread& worker : workers) worker.join();
    return served;
  }
  void Stop() {
    stopping_ = true;
    http_.stop();
  }

 private:
  // Connections that may wait at once: the service's limit, within what the system lets the
  // process open beside the workers' zone files (two of each of the 24 zones, and a few more).
  static std::size_t WaitingConnections(unsigned threads) {
    const std::size_t allowed = OpenSocketsAllowed();
    const std::size_t workers = 64 + std::size_t{threads} * 52;
    return allowed > workers + 64 ? std::min(kMaxWaitingConnections, allowed - workers) : 64;
  }

  // A worker: each connection whose request came, answered, and its next requests as long as
  // each comes whole within kNextRequestTime of the last answer (as a client that keeps its
  // connection sends them); then back to the queue to wait for the next, or let go.
  void Work() {
    while (auto connection = queue_.Take()) {
      bool keep = Answer(*connection);
      while (keep && connection->AwaitHead(kNextRequestTime) == ConnectionStream::Head::Whole)
        keep = Answer(*connection);
      if (keep)
        queue_.Wait(std::move(connection));
      else
        queue_.Release(std::move(connection));
    }
  }

  // Answers the request whose head is in hand; whether the connection stays open for another.
  bool Answer(ConnectionStream& stream) {
    const bool last = stream.answered() + 1 == kMaxRequestsPerConnection;
    bool read = false, closes = false, closed = false;
    const bool ok = http_.AnswerRequest(stream, last, closed, [&](httplib::Request& request) {
      read = true;
      closes = Admit(request);
    });
    const int status = stream.answerStatus();
    if (status != 0 && !read)
      LogUnreadRequest(stream.Client(),
                       "a request that cannot be read: \"" + Printable(stream.RequestLine()) + "\"",
                       status);
    if (!ok || !read || closes || closed || last || stream.failed() || ClosesConnection(status))
      return false;
    stream.NextRequest();
    return true;
  }

  // Before routing, a request the library read: a refusal goes to the pre-routing handler with
  // its status and reason. True when the connection closes after the answer (a refusal, or the
  // client asks in any words), which the answer then says.
  bool Admit(httplib::Request& request) {
    request.headers.erase(kRefusalHeader);
    const auto refusal = RefuseRequest(request, loopbackHost_);
    if (refusal)
      request.set_header(kRefusalHeader, std::to_string(refusal->status) + " " + refusal->reason);
    if (!refusal && !AsksToClose(request)) return false;
    request.headers.erase("Connection");
    request.set_header("Connection", "close");
    return true;
  }

  // A refused request is answered the error VOTable at once; a cone is written as its zones are
  // read, and its line of the log once its answer is done.
  void ConeSearch(const httplib::Request& request, httplib::Response& response) {
    const QueryParameters parameters(request.params.begin(), request.params.end());
    ConeQuery query;
    std::string error;
    if (!ParseConeQuery(parameters, query, error)) {
      response.set_content(ErrorVoTable(error), kVoTableType);
      LogLine line(request, HandledStatus(request));
      line.note = "refused: " + error;
      line.Write();
      return;
    }
    const auto line = std::make_shared<LogLine>(request, HandledStatus(request));
    response.set_chunked_content_provider(
        kVoTableType,
        [this, query, line](std::size_t, httplib::DataSink& sink) {
          return StreamCone(query, sink, line->note);
        },
        [line](bool) { line->Write(); });
  }

  // Writes the cone's VOTable as its zones are read; false when it was cut off (the client
  // gone, the service stopping, the catalogue unreadable), which closes the connection. With a
  // row limit the first rows are held until the limit is passed or the search ends, since the
  // RESOURCE says before its table (VOTable 1.1) whether the rows were cut. `note` says for the
  // log how many rows went, and why they were cut off.
  bool StreamCone(const ConeQuery& query, httplib::DataSink& sink, std::string& note) {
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
                                  if (stopping_) throw SearchEnded{};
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
        note = std::to_string(written) + (overflow ? " rows (overflow)" : " rows");
        return true;
      }
    } catch (const std::bad_alloc&) {
      outcome = OutOfMemoryOutcome();
    }
    note =
        std::to_string(written) + " rows, cut off: " +
        (outcome.ok() ? stopping_ ? "the service stops" : "the client is gone" : outcome.message);
    return false;
  }

  const ServerSettings settings_;
  const CatalogSummary summary_;
  std::string base_;          // the service's address, once bound
  std::string loopbackHost_;  // the host it listens on, when a loopback one
  std::atomic<bool> stopping_{false};
  ConnectionQueue queue_;
  StreamHttpServer http_;
};

ConeServer::ConeServer(ServerSettings settings)
    : endpoints_(std::make_unique<Endpoints>(std::move(settings))) {}

ConeServer::~ConeServer() = default;

int ConeServer::Bind(const std::string& host, int port, std::string& error) {
  return endpoints_->Bind(host, port, error);
}

bool ConeServer::Run() {
  return endpoints_->Run();
}

void ConeServer::Stop() {
  endpoints_->Stop();
}

}  // namespace zarnak

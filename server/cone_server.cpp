#include "server/cone_server.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/cone_search.h"
#include "export/byte_sink.h"
#include "formats/table_writer.h"
#include "server/cone_service.h"
#include "server/connection_socket.h"
#include "server/connection_stream.h"
#include "server/http_adapter.h"

namespace zarnak {

namespace {

constexpr std::size_t kMaxRequestsPerConnection = 1000;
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

// A line of the access log, on standard error: the client's address, the request's method and
// target, the answer's status, and what the service adds (a cone's rows, a refusal's reason).
struct LogLine {
  std::string client, method, target;
  int status = 0;
  std::string note;

  LogLine(const httplib::Request& request, int status)
      : client(request.remote_addr),
        method(request.method),
        target(request.target),
        status(status) {}
  void Write() const {
    std::string line = client + " \"" + Printable(method) + " " + Printable(target) + "\" " +
                       std::to_string(status);
    if (!note.empty()) line += " " + note;
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
};

// The status the library gives the answer of a handler that left it unset: 206 to a range
// request, 200 otherwise.
int HandledStatus(const httplib::Request& request) {
  return request.ranges.empty() ? 200 : 206;
}

}  // namespace

// The service's HTTP side: the library's server with the three routes and the loop that serves
// each connection, and what they answer with. Each answer writes its own line of the access log:
// the routes theirs, the error handler those of the answers the library makes itself (a request
// it cannot read, an unknown path), the connection's loop that of a head over the size.
class ConeServer::Endpoints {
 public:
  explicit Endpoints(ServerSettings settings)
      : settings_(std::move(settings)),
        summary_(SummarizeCatalog(settings_.catalog)),
        http_([this](socket_t socket) { ServeConnection(socket); }) {
    const unsigned threads = std::max(1u, settings_.threads);
    http_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http_.set_payload_max_length(16 * 1024);
    // An answer goes in several writes (head, chunks, end): none waits for the last one's ACK.
    http_.set_tcp_nodelay(true);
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
    http_.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
      if (response.body.empty())
        response.set_content("zarnak-server: HTTP status " + std::to_string(response.status) +
                                 "; the cone search is at /scs\n",
                             "text/plain");
      LogLine(request, response.status).Write();
    });
  }

  int Bind(const std::string& host, int port) {
    int bound = -1;
    if (port == 0) {
      bound = http_.bind_to_any_port(host);
    } else if (http_.bind_to_port(host, port)) {
      bound = port;
    }
    if (bound > 0) {
      const bool v6 = host.find(':') != std::string::npos;
      base_ = "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(bound);
    }
    return bound;
  }
  bool Run() { return http_.listen_after_bind(); }
  void Stop() {
    stopping_ = true;
    http_.stop();
  }

 private:
  // A connection's requests, one at a time, each head read whole through the connection's
  // stream before the library parses it, until the client closes, a limit is reached, the
  // connection fails or the service stops.
  void ServeConnection(socket_t socket) {
    ConnectionStream stream(socket, stopping_);
    for (std::size_t count = 0; count < kMaxRequestsPerConnection && !stopping_; ++count) {
      if (count > 0 && !stream.NextRequestComes()) break;
      stream.StartRequest();
      if (stream.AwaitHead() == ConnectionStream::Head::TooLarge) {
        stream.AnswerTooLarge();
        std::string ip;
        int port = 0;
        stream.get_remote_ip_and_port(ip, port);
        const std::string line = ip + " (a request head over the size) 431\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        break;
      }
      bool closed = false;
      const bool ok = http_.AnswerRequest(stream, count + 1 == kMaxRequestsPerConnection, closed);
      if (!ok || closed || stream.failed()) break;
    }
    CloseConnection(socket);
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
  std::string base_;  // the service's address, once bound
  std::atomic<bool> stopping_{false};
  StreamHttpServer http_;
};

ConeServer::ConeServer(ServerSettings settings)
    : endpoints_(std::make_unique<Endpoints>(std::move(settings))) {}

ConeServer::~ConeServer() = default;

int ConeServer::Bind(const std::string& host, int port) {
  return endpoints_->Bind(host, port);
}

bool ConeServer::Run() {
  return endpoints_->Run();
}

void ConeServer::Stop() {
  endpoints_->Stop();
}

}  // namespace zarnak

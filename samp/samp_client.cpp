#include "samp/samp_client.h"

// clang-format off
// Before cpp-httplib, which draws from std::mt19937.
#include "system/qt_random_engine.h"
#include <httplib.h>
// clang-format on

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "samp/file_url.h"
#include "system/system_paths.h"

namespace zarnak::samp {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// More than one thread, so that a file can be fetched or a response taken in while a handler is
// still running.
constexpr int kCallbackThreads = 4;
constexpr std::time_t kCallbackReadSeconds = 5;  // a hub that sends half a request

// Whole seconds are written as such: 2000 ms gives "2 s", while 1500 ms stays "1500 ms".
std::string Seconds(milliseconds timeout) {
  const long long ms = timeout.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

Value MessageValue(const Message& message) {
  return Value::OfMap({{"samp.mtype", Value(message.mtype)}, {"samp.params", message.params}});
}

// A message as a peer sent it: a map with a string samp.mtype and (when present) a map of
// samp.params.
bool MessageOf(const Value& value, Message& out, std::string& error) {
  const Value* mtype = value.find("samp.mtype");
  if (!value.isMap() || mtype == nullptr || !mtype->isString() || mtype->text().empty())
    return error = "a message without a samp.mtype", false;
  out.mtype = mtype->text();
  const Value* params = value.find("samp.params");
  if (params != nullptr && !params->isMap())
    return error = "a message whose samp.params is not a map", false;
  // Missing parameters become an empty map, so a handler can look up keys without first checking
  // the type.
  out.params = params != nullptr ? *params : Value::OfMap({});
  return true;
}

bool ResponseOf(const Value& value, Response& out, std::string& error) {
  const Value* status = value.find("samp.status");
  if (!value.isMap() || status == nullptr || !status->isString())
    return error = "a response without a samp.status", false;
  // The status may be any string. An absent result or error becomes an empty map, as with the
  // parameters of a message.
  out.status = status->text();
  const Value* result = value.find("samp.result");
  const Value* fault = value.find("samp.error");
  if ((result != nullptr && !result->isMap()) || (fault != nullptr && !fault->isMap()))
    return error = "a response whose samp.result or samp.error is not a map", false;
  out.result = result != nullptr ? *result : Value::OfMap({});
  out.error = fault != nullptr ? *fault : Value::OfMap({});
  return true;
}

// Whether every parameter of a call is a string but those at the `mapAt` positions.
bool ParamsAre(const std::vector<Value>& params, std::size_t count,
               std::initializer_list<std::size_t> mapAt) {
  // The count comes first, so the loop, and callers that test this before indexing their
  // parameters, stay inside the vector.
  if (params.size() != count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    // For receiveCall, with four parameters and `mapAt` {3}, positions 0 to 2 must be strings and
    // position 3 a map.
    const bool map = std::find(mapAt.begin(), mapAt.end(), i) != mapAt.end();
    if (map ? !params[i].isMap() : !params[i].isString()) return false;
  }
  return true;
}

}  // namespace

Response Response::Error(std::string text) {
  Response r;
  r.status = "samp.error";
  r.error = Value::OfMap({{"samp.errortxt", Value(std::move(text))}});
  return r;
}

std::string Response::errorText() const {
  return error.textOf("samp.errortxt");
}

Value Response::ToValue() const {
  Value v = Value::OfMap({{"samp.status", Value(status)}, {"samp.result", result}});
  // samp.result is always written, even when empty, but samp.error only when it has entries.
  if (!error.map().empty()) v.set("samp.error", error);
  return v;
}

Value Metadata::ToValue() const {
  Value v = Value::OfMap({{"samp.name", Value(name)}});
  // The name is always sent; the optional entries are left out when empty rather than sent as
  // empty strings.
  if (!description.empty()) v.set("samp.description.text", Value(description));
  if (!iconUrl.empty()) v.set("samp.icon.url", Value(iconUrl));
  if (!documentationUrl.empty()) v.set("samp.documentation.url", Value(documentationUrl));
  if (!version.empty()) v.set("zarnak.version", Value(version));
  return v;
}

// What the public methods share with the callback threads and the replier. `mutex` is held briefly
// and released before a call to the hub or to a handler. `hubCall` spans one HTTP exchange. A
// handler may call the hub, so `handlers` is taken before `hubCall`; taking them the other way
// round could deadlock.
struct Client::State {
  Options options;

  // Set before Register, read by the callback server's threads.
  MessageHandler onMessage;
  ResponseHandler onResponse;
  DisconnectHandler onDisconnect;

  mutable std::mutex mutex;         // guards what follows, up to the hub's connection
  std::condition_variable changed;  // a response came, a reply is to be made, the hub went
  bool connected = false;
  HubLocation hub;
  HttpUrl hubUrl;
  std::string privateKey, selfId, hubId;
  // Kept until WaitForResponses takes those with its tag; the next Register drops what is left.
  std::vector<ReceivedResponse> responses;
  std::deque<std::pair<std::string, Response>> replies;  // to calls made to us
  // Ends the replier's loop. StopServer sets it, and StartServer clears it before starting a new
  // replier.
  bool stopping = false;
  struct Served {
    std::string url, requestPath, file;  // the URL given out, its path as a request has it
  };
  std::vector<Served> served;

  std::mutex hubCall;             // one call to the hub at a time
  // Recursive because a handler that calls the hub and finds it gone reaches Disconnected on the
  // same thread, which locks this again.
  std::recursive_mutex handlers;  // one handler at a time; a handler may call the hub

  std::unique_ptr<httplib::Server> server;
  std::thread serverThread, replier;
  // 0 while no server runs; callbackUrl and ServeFile give an empty string then.
  int port = 0;

  // --- calls to the hub ---

  SampOutcome Fail(SampStatus status, std::string message) {
    return SampOutcome{status, std::move(message)};
  }

  std::string HubName() const { return "the SAMP hub at " + hub.xmlrpcUrl; }

  // One XML-RPC call to the hub, bounded by `timeout`; its value in `result`.
  SampOutcome CallHub(const std::string& method, std::vector<Value> params, Value& result,
                      milliseconds timeout) {
    HttpUrl url;
    {
      // The address is copied so that the network exchange below runs without `mutex`, which the
      // callback threads need.
      std::lock_guard lock(mutex);
      url = hubUrl;
    }
    // Time spent waiting here is not part of `timeout`, as the deadline is taken further down.
    std::lock_guard one(hubCall);
    httplib::Client http(url.host, url.port);
    // The timeout is split as httplib wants it: 2500 ms is 2 seconds and 500000 microseconds.
    const auto seconds = static_cast<std::time_t>(timeout.count() / 1000);
    const auto micros = static_cast<std::time_t>((timeout.count() % 1000) * 1000);
    http.set_connection_timeout(seconds, micros);
    http.set_read_timeout(seconds, micros);
    http.set_write_timeout(seconds, micros);
    http.set_keep_alive(false);

    httplib::Request request;
    request.method = "POST";
    request.path = url.path;
    request.body = WriteMethodCall(MethodCall{method, std::move(params)});
    request.set_header("Content-Type", "text/xml");
    request.set_header("Host", url.host + ":" + std::to_string(url.port));
    std::string body;
    const XmlRpcLimits limits;
    bool tooLarge = false, tooSlow = false;
    // The read timeout bounds a single wait for data, so a hub that sends a few bytes at a time
    // could go on long past it. This deadline, checked as each piece of the body arrives, bounds
    // the sum.
    const Clock::time_point deadline = Clock::now() + timeout;
    request.content_receiver = [&](const char* data, std::size_t size, std::uint64_t,
                                   std::uint64_t) {
      // The assignment sets the flag and its negation is false, which makes httplib give up the
      // request. Testing before the append keeps `body` within maxBytes.
      if (body.size() + size > limits.maxBytes) return !(tooLarge = true);
      if (Clock::now() > deadline) return !(tooSlow = true);
      body.append(data, size);
      return true;
    };
    const Clock::time_point start = Clock::now();
    httplib::Result answer = http.send(request);
    const std::string call = method + " to " + HubName();
    // Tested before `answer`, because a request given up by the receiver also comes back as an
    // error and would get a less exact message.
    if (tooLarge)
      return Fail(SampStatus::BadAnswer, "the answer of " + call + " is larger than " +
                                             std::to_string(limits.maxBytes) + " bytes");
    if (!answer) {
      const httplib::Error error = answer.error();
      // Nothing accepts connections at the address. CallHubAsUs takes this status, and no other,
      // to mean that the hub has gone.
      if (error == httplib::Error::Connection)
        return Fail(SampStatus::NoHub,
                    "no SAMP hub answers at " + hub.xmlrpcUrl + " (named by " + hub.lockfile + ")");
      // An error need not say that it was a timeout, so a failure after nine tenths of the time
      // counts as one: with 2 s allowed, from 1.8 s on.
      if (tooSlow || error == httplib::Error::ConnectionTimeout ||
          Clock::now() - start >= timeout * 9 / 10)
        return Fail(SampStatus::Timeout,
                    HubName() + " did not answer " + method + " within " + Seconds(timeout));
      return Fail(SampStatus::BadAnswer,
                  "the call " + call + " failed: " + httplib::to_string(error));
    }
    // XML-RPC sends its faults with status 200 as well, so another status comes from the HTTP side
    // and the body is not parsed.
    if (answer->status != 200)
      return Fail(SampStatus::BadAnswer, HubName() + " answered " + method + " with HTTP " +
                                             std::to_string(answer->status));
    MethodResponse response;
    std::string error;
    if (!ReadMethodResponse(body, response, error, limits))
      return Fail(SampStatus::BadAnswer,
                  HubName() + " answered " + method + " with no XML-RPC response: " + error);
    if (response.fault)
      return Fail(SampStatus::HubFault,
                  HubName() + " refused " + method + ": " +
                      (response.faultString.empty() ? "(no reason given)" : response.faultString));
    // `result` is written on success alone; after a failure it holds what the caller put there.
    result = std::move(response.value);
    return {};
  }

  // A call with our private key first; NotConnected when we have none.
  SampOutcome CallHubAsUs(const std::string& method, std::vector<Value> params, Value& result,
                          milliseconds timeout) {
    {
      // The test and the reading of the key share one lock, so Unregister on another thread cannot
      // clear the key between them.
      std::lock_guard lock(mutex);
      if (!connected) return Fail(SampStatus::NotConnected, "not registered with a SAMP hub");
      params.insert(params.begin(), Value(privateKey));
    }
    SampOutcome outcome = CallHub(method, std::move(params), result, timeout);
    // CallHub has returned and released `hubCall`, so the disconnect handler may call the hub. A
    // timeout or a fault leaves us registered.
    if (outcome.status == SampStatus::NoHub) Disconnected("the SAMP hub is gone");
    return outcome;
  }
  SampOutcome CallHubAsUs(const std::string& method, std::vector<Value> params, Value& result) {
    return CallHubAsUs(method, std::move(params), result, options.hubTimeout);
  }

  // For answers that are valid XML-RPC but lack the type or the entries the method should return.
  SampOutcome BadShape(const std::string& method, const std::string& what) {
    return Fail(SampStatus::BadAnswer, HubName() + " answered " + method + " with " + what);
  }

  // --- the hub leaving us ---

  void Disconnected(const std::string& reason) {
    {
      // Whoever turns `connected` off goes on to the handler, and later callers return here, so
      // the handler runs once for a registration. The server is left running: this may be on a
      // callback thread or the replier, which StopServer would wait for. Unregister does the
      // cleaning up.
      std::lock_guard lock(mutex);
      if (!connected) return;
      connected = false;
    }
    // Wakes WaitForResponses, which gives up once `connected` is false.
    changed.notify_all();
    std::lock_guard one(handlers);
    if (onDisconnect) onDisconnect(reason);
  }

  // --- the callback server ---

  // Answers one XML-RPC call of the hub: the value to send back, or a fault's text.
  bool Receive(const MethodCall& call, std::string& fault) {
    {
      // The key shows that the caller is the hub we registered with. The test for an empty key
      // matters while we are not registered, when an empty parameter would otherwise match.
      std::lock_guard lock(mutex);
      if (call.params.empty() || !call.params[0].isString() ||
          call.params[0].text() != privateKey || privateKey.empty())
        return fault = "not this client's private key", false;
    }
    const std::vector<Value>& p = call.params;
    std::string error;
    if (call.method == "samp.client.receiveNotification") {
      IncomingMessage in;
      // ParamsAre has to come first: it makes sure that p[2] exists before it is read. `error`
      // stays empty when the shape is wrong and is filled when the message itself is.
      if (!ParamsAre(p, 3, {2}) || !MessageOf(p[2], in.message, error))
        return fault = "receiveNotification takes a key, a sender and a message: " + error, false;
      in.sender = p[1].text();
      Deliver(in);
      return true;
    }
    if (call.method == "samp.client.receiveCall") {
      IncomingMessage in;
      // An empty message id is refused, since the reply goes back to the hub under that id.
      if (!ParamsAre(p, 4, {3}) || p[2].text().empty() || !MessageOf(p[3], in.message, error))
        return fault = "receiveCall takes a key, a sender, a message id and a message: " + error,
               false;
      in.sender = p[1].text();
      in.msgId = p[2].text();
      Deliver(in);
      return true;
    }
    if (call.method == "samp.client.receiveResponse") {
      ReceivedResponse in;
      if (!ParamsAre(p, 4, {3}) || !ResponseOf(p[3], in.response, error))
        return fault = "receiveResponse takes a key, a responder, a tag and a response: " + error,
               false;
      in.responder = p[1].text();
      in.msgTag = p[2].text();
      {
        std::lock_guard lock(mutex);
        // The response is stored as well as handed to the handler, so both ways of receiving it
        // work. The lock ends before the handler runs, because a handler may call the hub, which
        // locks `mutex` again.
        responses.push_back(in);
      }
      changed.notify_all();
      std::lock_guard one(handlers);
      if (onResponse) onResponse(in);
      return true;
    }
    // An unknown method becomes a fault in the answer rather than being dropped.
    return fault = "no method " + call.method, false;
  }

  // A message for us: the hub's own handled here, the others handed to the message handler; a
  // call's reply queued for the replier, which sends it once the hub has our answer.
  void Deliver(const IncomingMessage& in) {
    const std::string& mtype = in.message.mtype;
    // Both messages end the registration. They do not reach the message handler; the program hears
    // of them through the disconnect handler.
    if (mtype == "samp.hub.event.shutdown" || mtype == "samp.hub.disconnect") {
      std::string reason = mtype == "samp.hub.disconnect"
                               ? in.message.params.textOf("reason", "the SAMP hub disconnected us")
                               : "the SAMP hub shut down";
      if (in.isCall()) QueueReply(in.msgId, Response{});
      Disconnected(reason);
      return;
    }
    // A ping is answered here, so the client replies to it even with no message handler set.
    if (mtype == "samp.app.ping") {
      if (in.isCall()) QueueReply(in.msgId, Response{});
      return;
    }
    // Stands as the reply when no handler is set, so the caller gets an error instead of waiting
    // for an answer.
    Response reply = Response::Error("this client takes no " + mtype);
    {
      std::lock_guard one(handlers);
      if (onMessage) reply = onMessage(in);
    }
    // For a notification the handler's result is dropped, as nobody waits for it.
    if (in.isCall()) QueueReply(in.msgId, std::move(reply));
  }

  void QueueReply(const std::string& msgId, Response response) {
    {
      std::lock_guard lock(mutex);
      replies.emplace_back(msgId, std::move(response));
    }
    changed.notify_all();
  }

  // The replier's loop. It sleeps until a reply is queued or `stopping` is set, and takes one
  // reply at a time in the order queued.
  void SendReplies() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stopping || !replies.empty(); });
      // Tested before the queue, so replies still waiting at the stop are not sent.
      if (stopping) return;
      auto [msgId, response] = std::move(replies.front());
      replies.pop_front();
      // CallHubAsUs locks `mutex` itself, so holding it here would deadlock. The outcome is
      // ignored: a reply that fails is not tried again.
      lock.unlock();
      Value ignored;
      CallHubAsUs("samp.hub.reply", {Value(msgId), response.ToValue()}, ignored);
      lock.lock();
    }
  }

  // The order matters: binding settles the port that callbackUrl needs, and `stopping` is cleared
  // before the replier starts, or a replier started after an earlier StopServer would return at
  // once.
  bool StartServer(std::string& error) {
    server = std::make_unique<httplib::Server>();
    // httplib takes ownership of the pool and deletes it.
    server->new_task_queue = [] { return new httplib::ThreadPool(kCallbackThreads); };
    server->set_payload_max_length(XmlRpcLimits{}.maxBytes);
    server->set_read_timeout(kCallbackReadSeconds, 0);
    server->set_write_timeout(kCallbackReadSeconds, 0);
    // One request to a connection, so an idle connection does not hold one of the few pool
    // threads.
    server->set_keep_alive_max_count(1);
    server->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
      MethodCall call;
      // `fault` doubles as the outcome: empty means success and is answered with an empty string,
      // and text is sent as a fault with code 1.
      std::string fault;
      if (!ReadMethodCall(request.body, call, fault))
        fault = "not an XML-RPC call: " + fault;
      else if (Receive(call, fault))
        fault.clear();
      response.set_content(fault.empty() ? WriteMethodResponse(Value("")) : WriteFault(1, fault),
                           "text/xml");
    });
    server->Get("/files/.*", [this](const httplib::Request& request, httplib::Response& response) {
      std::string file;
      {
        std::lock_guard lock(mutex);
        // Files are found by the exact path given out, never by a path built from the request.
        // With no match `file` stays empty and the answer is 404.
        for (const Served& s : served)
          if (s.requestPath == request.path) file = s.file;
      }
      // Shared with the content provider below, which httplib calls after this function has
      // returned.
      auto in = std::make_shared<std::ifstream>(PathOfUtf8(file), std::ios::binary);
      std::error_code error;
      const auto size = std::filesystem::file_size(PathOfUtf8(file), error);
      if (file.empty() || !*in || error) {
        response.status = 404;
        return;
      }
      response.set_content_provider(
          static_cast<std::size_t>(size), "application/x-votable+xml",
          [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // Sends at most 65536 bytes at a time; httplib calls again with a higher offset until
            // the announced size is out. Returning false, as when the file has become shorter,
            // breaks off the transfer.
            char buffer[1 << 16];
            in->seekg(static_cast<std::streamoff>(offset));
            in->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
            const std::streamsize got = in->gcount();
            return got > 0 && sink.write(buffer, static_cast<std::size_t>(got));
          });
    });
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) {
      error = "cannot open the SAMP callback server on 127.0.0.1";
      server.reset();
      return false;
    }
    // listen_after_bind blocks until StopServer calls stop(), hence the thread.
    serverThread = std::thread([this] { server->listen_after_bind(); });
    {
      std::lock_guard lock(mutex);
      stopping = false;
    }
    replier = std::thread([this] { SendReplies(); });
    return true;
  }

  // Stops the replier, then the server, and forgets the served files. It waits for these threads,
  // so it must not run on one of them, for example in a handler called from a callback. The
  // joinable tests let it run when nothing was started, as in the first Register.
  void StopServer() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      replies.clear();
    }
    changed.notify_all();
    if (replier.joinable()) replier.join();
    if (server) server->stop();
    if (serverThread.joinable()) serverThread.join();
    server.reset();
    port = 0;
    // Taken after the joins, because the threads being waited for need `mutex` to finish.
    std::lock_guard lock(mutex);
    served.clear();
  }
};

Client::Client() : Client(Options{}) {}
Client::Client(Options options) : state_(std::make_unique<State>()) {
  state_->options = options;
}
// Destroying a std::thread that is still running ends the program, so the threads are stopped
// before `state_` goes.
Client::~Client() {
  Unregister();
}

void Client::SetMessageHandler(MessageHandler handler) {
  state_->onMessage = std::move(handler);
}
void Client::SetResponseHandler(ResponseHandler handler) {
  state_->onResponse = std::move(handler);
}
void Client::SetDisconnectHandler(DisconnectHandler handler) {
  state_->onDisconnect = std::move(handler);
}

SampOutcome Client::Register() {
  HubSearch search = FindHub();
  if (!search.hub) return SampOutcome{SampStatus::NoHub, search.message};
  return Register(*search.hub);
}

SampOutcome Client::Register(const HubLocation& hub) {
  State& s = *state_;
  // Ends an earlier registration with its server and threads, so a client has one registration at
  // a time.
  Unregister();
  HttpUrl url;
  if (!SplitHttpUrl(hub.xmlrpcUrl, url))
    return s.Fail(SampStatus::NoHub,
                  "the SAMP hub's address \"" + hub.xmlrpcUrl + "\" is not an http:// URL");
  {
    // CallHub reads the address from here, so it has to be set before the first call. Responses
    // kept from an earlier hub are dropped.
    std::lock_guard lock(s.mutex);
    s.hub = hub;
    s.hubUrl = url;
    s.responses.clear();
  }
  Value answer;
  // Goes through CallHub directly, since there is no private key to add yet. On failure nothing
  // needs undoing: `connected` is still false and no thread runs.
  SampOutcome outcome =
      s.CallHub("samp.hub.register", {Value(hub.secret)}, answer, s.options.hubTimeout);
  if (!outcome.ok()) return outcome;
  const std::string key = answer.textOf("samp.private-key");
  const std::string self = answer.textOf("samp.self-id");
  if (!answer.isMap() || key.empty() || self.empty())
    return s.BadShape("samp.hub.register", "no samp.private-key and samp.self-id");
  {
    // Set before the server starts, because Receive compares callbacks with the key, and
    // Unregister tells the hub only if `connected` is true.
    std::lock_guard lock(s.mutex);
    s.privateKey = key;
    s.selfId = self;
    s.hubId = answer.textOf("samp.hub-id");
    s.connected = true;
  }
  std::string error;
  if (!s.StartServer(error)) {
    Unregister();
    return s.Fail(SampStatus::Failed, error);
  }
  Value ignored;
  // The callback address contains the port, which is known only now that the server is bound. If
  // the hub refuses it, the whole registration is undone.
  outcome = s.CallHubAsUs("samp.hub.setXmlrpcCallback", {Value(callbackUrl())}, ignored);
  if (!outcome.ok()) Unregister();
  return outcome;
}

SampOutcome Client::DeclareMetadata(const Metadata& metadata) {
  Value ignored;
  return state_->CallHubAsUs("samp.hub.declareMetadata", {metadata.ToValue()}, ignored);
}

SampOutcome Client::DeclareSubscriptions(const std::vector<std::string>& mtypes) {
  Value subscriptions = Value::OfMap({});
  // The messages Deliver handles itself are subscribed whatever the caller lists, so the hub sends
  // its shutdown notice.
  for (const char* own : {"samp.app.ping", "samp.hub.event.shutdown", "samp.hub.disconnect"})
    subscriptions.set(own, Value::OfMap({}));
  for (const std::string& mtype : mtypes) subscriptions.set(mtype, Value::OfMap({}));
  Value ignored;
  return state_->CallHubAsUs("samp.hub.declareSubscriptions", {subscriptions}, ignored);
}

// Safe to call when not registered: the outcome is then the default one. The hub is told first,
// while the key is still there; the local side is taken down even if that call fails, and its
// outcome is returned.
SampOutcome Client::Unregister() {
  State& s = *state_;
  SampOutcome outcome;
  bool wasConnected;
  {
    std::lock_guard lock(s.mutex);
    // Copied out, because CallHubAsUs locks the same mutex.
    wasConnected = s.connected;
  }
  if (wasConnected) {
    Value ignored;
    outcome = s.CallHubAsUs("samp.hub.unregister", {}, ignored);
  }
  s.StopServer();
  {
    std::lock_guard lock(s.mutex);
    s.connected = false;
    s.privateKey.clear();
    s.selfId.clear();
  }
  s.changed.notify_all();
  return outcome;
}

bool Client::connected() const {
  std::lock_guard lock(state_->mutex);
  return state_->connected;
}
// Gives a reference into State, not a copy: the string behind it changes with the next Register or
// Unregister.
const std::string& Client::selfId() const {
  return state_->selfId;
}
const std::string& Client::hubId() const {
  return state_->hubId;
}
const HubLocation& Client::hub() const {
  return state_->hub;
}

std::string Client::callbackUrl() const {
  if (state_->port <= 0) return "";
  return "http://127.0.0.1:" + std::to_string(state_->port) + "/";
}

std::string Client::ServeFile(const std::string& utf8Path, const std::string& fileName) {
  if (state_->port <= 0) return "";
  std::random_device random;
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  // Each digit takes the low four bits of a random number. The token gives every served file a
  // path of its own, even when two have the same name.
  for (int i = 0; i < 32; ++i) token += kHex[random() & 15];
  // The name's encoding as a file URL's last part, without the "file://".
  const std::string url = "http://127.0.0.1:" + std::to_string(state_->port) + "/files/" + token +
                          FileUrlOfPath("/" + fileName, false).substr(7);
  std::lock_guard lock(state_->mutex);
  // httplib decodes the path of a request, so the plain name is kept beside the URL: "a b.vot" is
  // "a%20b.vot" in `url` but arrives as "a b.vot".
  state_->served.push_back({url, "/files/" + token + "/" + fileName, utf8Path});
  return url;
}

// Takes the URL exactly as ServeFile returned it. A download already under way goes on, as it
// holds its own open stream.
void Client::StopServing(const std::string& url) {
  std::lock_guard lock(state_->mutex);
  std::erase_if(state_->served, [&](const State::Served& s) { return s.url == url; });
}

SampOutcome Client::GetMetadata(const std::string& clientId, Value& metadata) {
  SampOutcome outcome = state_->CallHubAsUs("samp.hub.getMetadata", {Value(clientId)}, metadata);
  if (outcome.ok() && !metadata.isMap())
    return state_->BadShape("samp.hub.getMetadata", "no map of metadata");
  return outcome;
}

// Asks the hub for the list and then for the metadata of each client in turn, so three other
// clients take four calls. The first failure ends it, leaving in `clients` those found so far.
SampOutcome Client::SubscribedClients(const std::string& mtype, std::vector<ClientInfo>& clients) {
  clients.clear();
  Value subscribed;
  SampOutcome outcome =
      state_->CallHubAsUs("samp.hub.getSubscribedClients", {Value(mtype)}, subscribed);
  if (!outcome.ok()) return outcome;
  if (!subscribed.isMap())
    return state_->BadShape("samp.hub.getSubscribedClients", "no map of clients");
  for (const auto& [id, subscription] : subscribed.map()) {
    // The hub may list us among the subscribers, and we are no recipient for our own message.
    if (id == selfId()) continue;
    Value metadata;
    outcome = GetMetadata(id, metadata);
    if (!outcome.ok()) return outcome;
    clients.push_back(ClientInfo{id, metadata.textOf("samp.name")});
  }
  return {};
}

std::vector<ClientInfo> Client::Named(const std::vector<ClientInfo>& clients,
                                      const std::string& name) {
  // Several clients can share a name, so all matches are returned, compared without regard to
  // case.
  std::vector<ClientInfo> named;
  for (const ClientInfo& c : clients)
    if (EqualsNoCase(c.name, name)) named.push_back(c);
  return named;
}

SampOutcome Client::Notify(const std::string& recipient, const Message& message) {
  Value ignored;
  return state_->CallHubAsUs("samp.hub.notify", {Value(recipient), MessageValue(message)}, ignored);
}

namespace {

// The ids of a list of strings that notifyAll or (as a map's keys) callAll answers.
bool IdsOf(const Value& answer, std::vector<std::string>& ids) {
  ids.clear();
  if (answer.isList()) {
    for (const Value& id : answer.list()) {
      if (!id.isString()) return false;
      ids.push_back(id.text());
    }
    return true;
  }
  if (answer.isMap()) {
    for (const auto& [id, msgId] : answer.map()) {
      // The message ids are checked to be strings but not kept; callers need just the clients'
      // ids.
      if (!msgId.isString()) return false;
      ids.push_back(id);
    }
    return true;
  }
  return answer.isString() && answer.text().empty();  // an empty list written as ""
}

}  // namespace

SampOutcome Client::NotifyAll(const Message& message, std::vector<std::string>* recipients) {
  Value answer;
  SampOutcome outcome = state_->CallHubAsUs("samp.hub.notifyAll", {MessageValue(message)}, answer);
  std::vector<std::string> ids;
  if (outcome.ok() && !IdsOf(answer, ids))
    return state_->BadShape("samp.hub.notifyAll", "no list of recipients");
  // `recipients` may be null. After a failed call it receives an empty list.
  if (recipients != nullptr) *recipients = std::move(ids);
  return outcome;
}

SampOutcome Client::Call(const std::string& recipient, const std::string& msgTag,
                         const Message& message) {
  Value answer;
  SampOutcome outcome = state_->CallHubAsUs(
      "samp.hub.call", {Value(recipient), Value(msgTag), MessageValue(message)}, answer);
  // The message id is checked but not handed back: responses are matched by `msgTag`, which the
  // hub returns with each of them.
  if (outcome.ok() && (!answer.isString() || answer.text().empty()))
    return state_->BadShape("samp.hub.call", "no message id");
  return outcome;
}

SampOutcome Client::CallAll(const std::string& msgTag, const Message& message,
                            std::vector<std::string>& recipients) {
  Value answer;
  SampOutcome outcome =
      state_->CallHubAsUs("samp.hub.callAll", {Value(msgTag), MessageValue(message)}, answer);
  // After success the size of `recipients` is the number of responses to ask WaitForResponses for.
  if (outcome.ok() && !IdsOf(answer, recipients))
    return state_->BadShape("samp.hub.callAll", "no map of recipients");
  return outcome;
}

// The hub gets the timeout in seconds, as a string, and does the waiting. The HTTP call is allowed
// hubTimeout on top, so the hub can report its own timeout before ours strikes: with 10 s and a
// hubTimeout of 5 s we wait up to 15 s. An ok outcome means that a response came; whether it is an
// error stands in `reply`.
SampOutcome Client::CallAndWait(const std::string& recipient, const Message& message,
                                std::chrono::seconds timeout, Response& reply) {
  Value answer;
  SampOutcome outcome = state_->CallHubAsUs(
      "samp.hub.callAndWait",
      {Value(recipient), MessageValue(message), Value(std::to_string(timeout.count()))}, answer,
      std::chrono::duration_cast<milliseconds>(timeout) + state_->options.hubTimeout);
  std::string error;
  if (outcome.ok() && !ResponseOf(answer, reply, error))
    return state_->BadShape("samp.hub.callAndWait", error);
  return outcome;
}

SampOutcome Client::Reply(const std::string& msgId, const Response& response) {
  Value ignored;
  return state_->CallHubAsUs("samp.hub.reply", {Value(msgId), response.ToValue()}, ignored);
}

// Moves responses with this tag to the end of `responses`, which is not cleared first. If two of
// three have come by the deadline, it returns false and the two stay with the caller. Do not call
// it from a handler: `handlers` is then held, though responses are still stored.
bool Client::WaitForResponses(const std::string& msgTag, std::size_t count,
                              Clock::time_point deadline,
                              std::vector<ReceivedResponse>& responses) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  std::size_t found = 0;
  // The condition of the wait, which also does the collecting. It runs with `mutex` held, once
  // before waiting and again at each wake-up, so responses that came early are found and `found`
  // adds up over the rounds.
  const auto take = [&] {
    auto& kept = s.responses;
    for (auto it = kept.begin(); it != kept.end();) {
      if (it->msgTag == msgTag) {
        responses.push_back(std::move(*it));
        it = kept.erase(it);
        ++found;
      } else {
        // Responses with other tags stay for whoever waits for them.
        ++it;
      }
    }
    return found >= count || !s.connected;
  };
  s.changed.wait_until(lock, deadline, take);
  // Counted afresh, because the wait also ends with true when the hub is lost.
  return found >= count;
}

// The receiver fetches the table from `url` itself, so a URL from ServeFile has to stay served
// until it has done so.
Message TableLoadMessage(const std::string& url, const std::string& tableId,
                         const std::string& name) {
  return {kTableLoadVoTable,
          Value::OfMap({{"url", Value(url)}, {"table-id", Value(tableId)}, {"name", Value(name)}})};
}

}  // namespace zarnak::samp

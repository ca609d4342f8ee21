#include "samp/receiver.h"

// clang-format off
// Before cpp-httplib, which draws from std::mt19937.
#include "system/qt_random_engine.h"
#include <httplib.h>
// clang-format on

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "samp/file_url.h"
#include "samp/samp_text.h"
#include "system/system_paths.h"

namespace zarnak::samp {

namespace {

// The callback server's bounds. A hub sends each call whole at once, so a connection that sends
// nothing for a second is let go: a local peer that holds connections open with half a call
// sent holds a thread each for that second, and a call of the hub's waits only while the peer
// holds every thread, a second for each kCallbackThreads connections it holds (100 of them
// held a call for 0.9 s here, where 4 threads and 5 s let 12 hold one for 15 s).
constexpr std::size_t kCallbackThreads = 64;
constexpr std::time_t kCallbackReadSeconds = 1;   // between the bytes of a request
constexpr std::time_t kCallbackWriteSeconds = 5;  // between the writes of an answer taken

// The callback server's threads, started as connections come (one at a time, from the
// accepting thread) and kept until the server stops, at most `most` of them: a client that
// makes a call or two at a time has a thread or two, not the most a peer could hold.
class CallbackThreads : public httplib::TaskQueue {
 public:
  explicit CallbackThreads(std::size_t most) : most_(most) {}
  ~CallbackThreads() override { shutdown(); }

  void enqueue(std::function<void()> job) override {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      if (idle_ < jobs_.size() && threads_.size() < most_) {
        ++idle_;  // the new thread's, from its start
        threads_.emplace_back([this] { Work(); });
      }
    }
    changed_.notify_one();
  }

  // Runs the connections taken, then ends the threads.
  void shutdown() override {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      threads.swap(threads_);
    }
    changed_.notify_all();
    for (std::thread& t : threads) t.join();
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) break;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      --idle_;
      lock.unlock();
      job();
      lock.lock();
      ++idle_;
    }
    --idle_;
  }

  const std::size_t most_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;  // threads started that run no job
  bool stopping_ = false;
};

// What a peer sent is untrusted: these read it, or say what is wrong with it.
// A message: a map with a string samp.mtype and (when present) a map of samp.params.
bool MessageOf(const Value& value, Message& out, std::string& error) {
  const Value* mtype = value.find("samp.mtype");
  if (!value.isMap() || mtype == nullptr || !mtype->isString() || mtype->text().empty())
    return error = "a message without a samp.mtype", false;
  out.mtype = mtype->text();
  const Value* params = value.find("samp.params");
  if (params != nullptr && !params->isMap())
    return error = "a message whose samp.params is not a map", false;
  out.params = params != nullptr ? *params : Value::OfMap({});
  return true;
}

// A reply: a map with a string samp.status, and maps of samp.result and samp.error when present.
bool ResponseOf(const Value& value, Response& out, std::string& error) {
  const Value* status = value.find("samp.status");
  if (!value.isMap() || status == nullptr || !status->isString())
    return error = "a response without a samp.status", false;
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
  if (params.size() != count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const bool map = std::find(mapAt.begin(), mapAt.end(), i) != mapAt.end();
    if (map ? !params[i].isMap() : !params[i].isString()) return false;
  }
  return true;
}

}  // namespace

Receiver::Receiver(Handlers handlers) : handlers_(std::move(handlers)) {}

Receiver::~Receiver() {
  Stop();
}

// --- the server ---

bool Receiver::Start(const std::string& privateKey, std::string& error) {
  Stop();
  {
    std::lock_guard lock(mutex_);
    privateKey_ = privateKey;
    responses_.clear();
  }
  server_ = std::make_unique<httplib::Server>();
  server_->new_task_queue = [] { return new CallbackThreads(kCallbackThreads); };
  server_->set_payload_max_length(XmlRpcLimits{}.maxBytes);
  server_->set_read_timeout(kCallbackReadSeconds, 0);
  server_->set_write_timeout(kCallbackWriteSeconds, 0);
  server_->set_keep_alive_max_count(1);
  server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    MethodCall call;
    std::string fault;
    if (!ReadMethodCall(request.body, call, fault))
      fault = "not an XML-RPC call: " + fault;
    else if (Receive(call, fault))
      fault.clear();
    response.set_content(fault.empty() ? WriteMethodResponse(Value("")) : WriteFault(1, fault),
                         "text/xml");
  });
  server_->Get("/files/.*", [this](const httplib::Request& request, httplib::Response& response) {
    const std::string file = ServedFile(request.path);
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
          char buffer[1 << 16];
          in->seekg(static_cast<std::streamoff>(offset));
          in->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
          const std::streamsize got = in->gcount();
          return got > 0 && sink.write(buffer, static_cast<std::size_t>(got));
        });
  });
  const int port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    error = "cannot open the SAMP callback server on 127.0.0.1";
    server_.reset();
    return false;
  }
  serverThread_ = std::thread([this] { server_->listen_after_bind(); });
  {
    std::lock_guard lock(mutex_);
    port_ = port;
    listening_ = true;
    stopping_ = false;
  }
  replier_ = std::thread([this] { SendReplies(); });
  return true;
}

void Receiver::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    listening_ = false;
    replies_.clear();
  }
  changed_.notify_all();
  if (replier_.joinable()) replier_.join();
  if (server_) server_->stop();
  if (serverThread_.joinable()) serverThread_.join();
  server_.reset();
  std::lock_guard lock(mutex_);
  port_ = 0;
  served_.clear();
}

void Receiver::HubGone() {
  {
    std::lock_guard lock(mutex_);
    listening_ = false;
  }
  changed_.notify_all();
}

std::string Receiver::url() const {
  std::lock_guard lock(mutex_);
  if (port_ <= 0) return "";
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

// --- the hub's calls ---

bool Receiver::Receive(const MethodCall& call, std::string& fault) {
  {
    std::lock_guard lock(mutex_);
    if (call.params.empty() || !call.params[0].isString() || call.params[0].text() != privateKey_ ||
        privateKey_.empty())
      return fault = "not this client's private key", false;
  }
  const std::vector<Value>& p = call.params;
  std::string error;
  if (call.method == "samp.client.receiveNotification") {
    IncomingMessage in;
    if (!ParamsAre(p, 3, {2}) || !MessageOf(p[2], in.message, error))
      return fault = "receiveNotification takes a key, a sender and a message: " + error, false;
    in.sender = p[1].text();
    Deliver(in);
    return true;
  }
  if (call.method == "samp.client.receiveCall") {
    IncomingMessage in;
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
      std::lock_guard lock(mutex_);
      responses_.push_back(in);
    }
    changed_.notify_all();
    if (handlers_.response) handlers_.response(in);
    return true;
  }
  return fault = "no method " + call.method, false;
}

void Receiver::Deliver(const IncomingMessage& in) {
  const std::string& mtype = in.message.mtype;
  if (mtype == "samp.hub.event.shutdown" || mtype == "samp.hub.disconnect") {
    std::string reason = mtype == "samp.hub.disconnect"
                             ? in.message.params.textOf("reason", "the SAMP hub disconnected us")
                             : "the SAMP hub shut down";
    if (in.isCall()) QueueReply(in.msgId, Response{});
    if (handlers_.hubLeft) handlers_.hubLeft(reason);
    return;
  }
  if (mtype == "samp.app.ping") {
    if (in.isCall()) QueueReply(in.msgId, Response{});
    return;
  }
  std::optional<Response> reply;
  if (handlers_.message) reply = handlers_.message(in);
  if (in.isCall())
    QueueReply(in.msgId,
               reply ? std::move(*reply) : Response::Error("this client takes no " + mtype));
}

// --- our replies to the hub's calls ---

void Receiver::QueueReply(const std::string& msgId, Response response) {
  {
    std::lock_guard lock(mutex_);
    replies_.emplace_back(msgId, std::move(response));
  }
  changed_.notify_all();
}

void Receiver::SendReplies() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !replies_.empty(); });
    if (stopping_) return;
    auto [msgId, response] = std::move(replies_.front());
    replies_.pop_front();
    lock.unlock();
    if (handlers_.reply) handlers_.reply(msgId, response);
    lock.lock();
  }
}

// --- the replies to our calls ---

bool Receiver::WaitForResponses(const std::string& msgTag, std::size_t count,
                                std::chrono::steady_clock::time_point deadline,
                                std::vector<ReceivedResponse>& responses) {
  std::unique_lock lock(mutex_);
  std::size_t found = 0;
  const auto take = [&] {
    for (auto it = responses_.begin(); it != responses_.end();) {
      if (it->msgTag == msgTag) {
        responses.push_back(std::move(*it));
        it = responses_.erase(it);
        ++found;
      } else {
        ++it;
      }
    }
    return found >= count || !listening_;
  };
  changed_.wait_until(lock, deadline, take);
  return found >= count;
}

// --- the files served ---

std::string Receiver::ServeFile(const std::string& utf8Path, const std::string& fileName) {
  std::lock_guard lock(mutex_);
  if (port_ <= 0) return "";
  const std::string token = RandomHex(32);
  // The name's encoding as a file URL's last part, without the "file://".
  const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/files/" + token +
                          FileUrlOfPath("/" + fileName, false).substr(7);
  served_.push_back({url, "/files/" + token + "/" + fileName, utf8Path});
  return url;
}

void Receiver::StopServing(const std::string& url) {
  std::lock_guard lock(mutex_);
  std::erase_if(served_, [&](const Served& s) { return s.url == url; });
}

std::string Receiver::ServedFile(const std::string& requestPath) const {
  std::lock_guard lock(mutex_);
  for (const Served& s : served_)
    if (s.requestPath == requestPath) return s.file;
  return "";
}

}  // namespace zarnak::samp

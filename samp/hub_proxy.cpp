/*
 * Makes the XML-RPC calls to a SAMP hub over HTTP and keeps the registration they rest on. A
 * registered client's calls go through CallAsUs, which puts the private key first, to CallHub,
 * which sends one POST and turns a failed exchange into a status and a message. Register goes to
 * CallHub directly and must succeed before the other calls get past NotConnected. mutex_ is held
 * only for short looks at the registration, and oneCall_ for a whole exchange, so connected() and
 * Forget() need not wait for a slow hub.
 */
#include "samp/hub_proxy.h"

// clang-format off
// Before cpp-httplib, which draws from std::mt19937.
#include "system/qt_random_engine.h"
#include <httplib.h>
// clang-format on

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>

#include "samp/samp_text.h"

namespace zarnak::samp {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

SampOutcome Fail(SampStatus status, std::string message) {
  return SampOutcome{status, std::move(message)};
}

// The ids of a list of strings that notifyAll or (as a map's keys) callAll answers.
bool IdsOf(const Value& answer, std::vector<std::string>& ids) {
  // On false, `ids` may hold the entries that came before the bad one.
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
      // The message ids are checked for their type but not kept.
      if (!msgId.isString()) return false;
      ids.push_back(id);
    }
    return true;
  }
  return answer.isString() && answer.text().empty();  // an empty list written as ""
}

// The one deadline of a call to the hub, for the whole of it: connecting, sending, and reading
// the answer's head and body. The library's own timeouts bound each wait for a byte, so a hub
// that sends a header line now and then would hold a call for as long as it liked; at the
// deadline this shuts the call's connection instead, whatever the call then waits for. A stop
// that comes while the call connects waits for the connection (bounded by its own timeout), and
// one that comes before the call holds a connection closes nothing: so the stops go on until the
// call returns.
class CallDeadline {
 public:
  // The watching thread starts here and uses `http` until it is joined, so the client must outlive
  // this object. CallHub declares the client first for that reason.
  CallDeadline(httplib::Client& http, Clock::time_point at)
      : watcher_([this, &http, at] { Watch(http, at); }) {}
  CallDeadline(const CallDeadline&) = delete;
  CallDeadline& operator=(const CallDeadline&) = delete;
  // Destroying a std::thread that is still joinable ends the program, so a call left by an
  // exception must be joined here too. After a normal return this is the second run, and
  // joinable() skips the join.
  ~CallDeadline() { CallReturned(); }

  // The call is back; whether its deadline had passed.
  bool CallReturned() {
    {
      // Set under the mutex, so that the watcher cannot miss the change between testing the flag
      // and going to sleep.
      std::lock_guard lock(mutex_);
      returned_ = true;
    }
    changed_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    // Read without the lock: the join has ended the only thread that writes it.
    return passed_;
  }

 private:
  void Watch(httplib::Client& http, Clock::time_point at) {
    std::unique_lock lock(mutex_);
    // True means the call came back in time; false means the deadline passed with the call still
    // out.
    if (changed_.wait_until(lock, at, [&] { return returned_; })) return;
    passed_ = true;
    while (!returned_) {
      // Unlocked around stop(), so that CallReturned can set its flag meanwhile.
      lock.unlock();
      http.stop();
      lock.lock();
      // Waits 20 ms before the next stop, or less when the call returns.
      changed_.wait_for(lock, milliseconds(20), [&] { return returned_; });
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool returned_ = false;
  bool passed_ = false;
  std::thread watcher_;  // last: it starts once the rest is made
};

}  // namespace

HubProxy::HubProxy(milliseconds timeout, LostHandler lost)
    : timeout_(timeout), lost_(std::move(lost)) {}

// --- the registration ---

SampOutcome HubProxy::Register(const HubLocation& hub) {
  HttpUrl url;
  if (!SplitHttpUrl(hub.xmlrpcUrl, url))
    return Fail(SampStatus::NoHub,
                "the SAMP hub's address \"" + hub.xmlrpcUrl + "\" is not an http:// URL");
  {
    std::lock_guard lock(mutex_);
    // Stored before the call, because CallHub takes the address from hubUrl_ and the messages name
    // hub_.
    hub_ = hub;
    hubUrl_ = url;
  }
  Value answer;
  // CallAsUs would answer NotConnected here, as there is no key yet.
  const SampOutcome outcome = CallHub("samp.hub.register", {Value(hub.secret)}, answer, timeout_);
  if (!outcome.ok()) return outcome;
  const std::string key = answer.textOf("samp.private-key");
  const std::string self = answer.textOf("samp.self-id");
  if (!answer.isMap() || key.empty() || self.empty())
    return BadShape("samp.hub.register", "no samp.private-key and samp.self-id");
  // One lock for all the fields, so that a call on another thread cannot find connected_ true
  // beside an old key.
  std::lock_guard lock(mutex_);
  privateKey_ = key;
  selfId_ = self;
  hubId_ = answer.textOf("samp.hub-id");
  connected_ = true;
  return {};
}

SampOutcome HubProxy::Unregister() {
  SampOutcome outcome;
  if (connected()) {
    Value ignored;
    // When this call finds no hub, CallAsUs runs the lost handler before Unregister returns.
    outcome = CallAsUs("samp.hub.unregister", {}, ignored);
  }
  std::lock_guard lock(mutex_);
  // Done whatever the hub answered. hubId_ and hub_ keep their values.
  connected_ = false;
  privateKey_.clear();
  selfId_.clear();
  return outcome;
}

bool HubProxy::Forget() {
  std::lock_guard lock(mutex_);
  // The old value is taken and cleared in one step, so when two threads find the hub gone, one of
  // them gets true and the handler is told once.
  return std::exchange(connected_, false);
}

bool HubProxy::connected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}
std::string HubProxy::privateKey() const {
  std::lock_guard lock(mutex_);
  return privateKey_;
}
const std::string& HubProxy::selfId() const {
  return selfId_;
}
const std::string& HubProxy::hubId() const {
  return hubId_;
}
const HubLocation& HubProxy::hub() const {
  return hub_;
}

// --- the calls of a registered client ---

SampOutcome HubProxy::SetXmlrpcCallback(const std::string& url) {
  Value ignored;
  return CallAsUs("samp.hub.setXmlrpcCallback", {Value(url)}, ignored);
}

SampOutcome HubProxy::DeclareMetadata(const Metadata& metadata) {
  Value ignored;
  return CallAsUs("samp.hub.declareMetadata", {metadata.ToValue()}, ignored);
}

SampOutcome HubProxy::DeclareSubscriptions(const Value& subscriptions) {
  Value ignored;
  return CallAsUs("samp.hub.declareSubscriptions", {subscriptions}, ignored);
}

SampOutcome HubProxy::GetSubscribedClients(const std::string& mtype, Value& subscribed) {
  const SampOutcome outcome = CallAsUs("samp.hub.getSubscribedClients", {Value(mtype)}, subscribed);
  // An ok outcome says only that some XML-RPC value came back; its type is checked here.
  if (outcome.ok() && !subscribed.isMap())
    return BadShape("samp.hub.getSubscribedClients", "no map of clients");
  return outcome;
}

SampOutcome HubProxy::GetMetadata(const std::string& clientId, Value& metadata) {
  const SampOutcome outcome = CallAsUs("samp.hub.getMetadata", {Value(clientId)}, metadata);
  if (outcome.ok() && !metadata.isMap())
    return BadShape("samp.hub.getMetadata", "no map of metadata");
  return outcome;
}

SampOutcome HubProxy::Notify(const std::string& recipient, const Message& message) {
  Value ignored;
  return CallAsUs("samp.hub.notify", {Value(recipient), message.ToValue()}, ignored);
}

SampOutcome HubProxy::NotifyAll(const Message& message, std::vector<std::string>* recipients) {
  Value answer;
  const SampOutcome outcome = CallAsUs("samp.hub.notifyAll", {message.ToValue()}, answer);
  std::vector<std::string> ids;
  if (outcome.ok() && !IdsOf(answer, ids))
    return BadShape("samp.hub.notifyAll", "no list of recipients");
  // After a failed call the list becomes empty; after an answer of the wrong shape it is left as
  // it was.
  if (recipients != nullptr) *recipients = std::move(ids);
  return outcome;
}

SampOutcome HubProxy::Call(const std::string& recipient, const std::string& msgTag,
                           const Message& message) {
  Value answer;
  const SampOutcome outcome =
      CallAsUs("samp.hub.call", {Value(recipient), Value(msgTag), message.ToValue()}, answer);
  // The message id is only checked, not handed on: in SAMP a response carries the caller's msgTag,
  // which tells what it answers.
  if (outcome.ok() && (!answer.isString() || answer.text().empty()))
    return BadShape("samp.hub.call", "no message id");
  return outcome;
}

SampOutcome HubProxy::CallAll(const std::string& msgTag, const Message& message,
                              std::vector<std::string>& recipients) {
  Value answer;
  const SampOutcome outcome =
      CallAsUs("samp.hub.callAll", {Value(msgTag), message.ToValue()}, answer);
  // Unlike in NotifyAll, a failed call leaves `recipients` as it was, and a malformed answer may
  // leave part of a list in it.
  if (outcome.ok() && !IdsOf(answer, recipients))
    return BadShape("samp.hub.callAll", "no map of recipients");
  return outcome;
}

SampOutcome HubProxy::Reply(const std::string& msgId, const Response& response) {
  Value ignored;
  return CallAsUs("samp.hub.reply", {Value(msgId), response.ToValue()}, ignored);
}

// --- one call ---

std::string HubProxy::HubName() const {
  return "the SAMP hub at " + hub_.xmlrpcUrl;
}

SampOutcome HubProxy::BadShape(const std::string& method, const std::string& what) const {
  return Fail(SampStatus::BadAnswer, HubName() + " answered " + method + " with " + what);
}

SampOutcome HubProxy::CallAsUs(const std::string& method, std::vector<Value> params,
                               Value& result) {
  {
    std::lock_guard lock(mutex_);
    if (!connected_) return Fail(SampStatus::NotConnected, "not registered with a SAMP hub");
    // The key is read under the same lock as connected_, so that an Unregister on another thread
    // cannot clear it in between. The lock must end before CallHub, which takes mutex_ itself.
    params.insert(params.begin(), Value(privateKey_));
  }
  SampOutcome outcome = CallHub(method, std::move(params), result, timeout_);
  // Only NoHub drops the registration; a timeout or a fault keeps it. The handler runs with
  // neither mutex held, so it can call this proxy without a deadlock.
  if (outcome.status == SampStatus::NoHub && Forget() && lost_) lost_("the SAMP hub is gone");
  return outcome;
}

SampOutcome HubProxy::CallHub(const std::string& method, std::vector<Value> params, Value& result,
                              milliseconds timeout) {
  HttpUrl url;
  {
    std::lock_guard lock(mutex_);
    url = hubUrl_;
  }
  // The wait for a turn comes before the deadline is set, so it uses up none of this call's
  // timeout.
  std::lock_guard one(oneCall_);
  httplib::Client http(url.host, url.port);
  // The library takes whole seconds and the rest in microseconds: 2500 ms becomes 2 and 500000.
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
  bool tooLarge = false;
  request.content_receiver = [&](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
    // Returning false makes the library give up the transfer, and the assignment records why. The
    // test comes before the append, so `body` never grows past the limit.
    if (body.size() + size > limits.maxBytes) return !(tooLarge = true);
    body.append(data, size);
    return true;
  };
  const Clock::time_point deadline = Clock::now() + timeout;
  CallDeadline watch(http, deadline);
  httplib::Result answer = http.send(request);
  // Ends the stops before the answer is looked at and before `http` is destroyed.
  const bool late = watch.CallReturned();
  const std::string call = method + " to " + HubName();
  // Asked first, since a transfer given up by the receiver also comes back as a failed send, which
  // the next test would report with a vaguer message.
  if (tooLarge)
    return Fail(SampStatus::BadAnswer, "the answer of " + call + " is larger than " +
                                           std::to_string(limits.maxBytes) + " bytes");
  if (!answer) {
    const httplib::Error error = answer.error();
    // A connection shut at the deadline can come back as any of several errors, so `late` is asked
    // before the error's kind. The clock catches a library timeout that ends just before the
    // watcher wakes. A complete answer still counts, even when it comes late.
    if (late || error == httplib::Error::ConnectionTimeout || Clock::now() >= deadline)
      return Fail(SampStatus::Timeout,
                  HubName() + " did not answer " + method + " within " + DurationText(timeout));
    // The one failure of an exchange that gives NoHub, on which CallAsUs forgets the registration.
    if (error == httplib::Error::Connection)
      return Fail(SampStatus::NoHub,
                  "no SAMP hub answers at " + hub_.xmlrpcUrl + " (named by " + hub_.lockfile + ")");
    return Fail(SampStatus::BadAnswer,
                "the call " + call + " failed: " + httplib::to_string(error));
  }
  // XML-RPC sends its faults with status 200 as well, so another status is an HTTP failure and its
  // body is not parsed.
  if (answer->status != 200)
    return Fail(SampStatus::BadAnswer,
                HubName() + " answered " + method + " with HTTP " + std::to_string(answer->status));
  MethodResponse response;
  std::string error;
  if (!ReadMethodResponse(body, response, error, limits))
    return Fail(SampStatus::BadAnswer,
                HubName() + " answered " + method + " with no XML-RPC response: " + error);
  if (response.fault)
    return Fail(SampStatus::HubFault,
                HubName() + " refused " + method + ": " +
                    (response.faultString.empty() ? "(no reason given)" : response.faultString));
  // Written only on success; after a failure the caller's value is as it was.
  result = std::move(response.value);
  return {};
}

}  // namespace zarnak::samp

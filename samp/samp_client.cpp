/*
 * Joins the hub proxy, which makes the calls to the hub, with the receiver, which takes the hub's
 * calls to us. Most methods pass straight to one of the two; the work done here is the order in
 * which they start and stop, and the handlers that link them. What the receiver hears goes through
 * the constructor's lambdas to the user's handlers, one at a time under the `handlers_` mutex.
 * Both ways of losing the hub, a message from it or a failed call to it, meet in HubLeft.
 */
#include "samp/samp_client.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "samp/hub_proxy.h"
#include "samp/receiver.h"

namespace zarnak::samp {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// the bytes of UTF-8 text beyond ASCII are where char is signed.
std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

Client::Client() : Client(Options{}) {}

Client::Client(Options options)
    : hub_(std::make_unique<HubProxy>(options.hubTimeout,
                                      [this](const std::string& reason) { HubLeft(reason); })) {
  Receiver::Handlers handlers;
  handlers.message = [this](const IncomingMessage& in) -> std::optional<Response> {
    std::lock_guard one(handlers_);
    // nullopt, unlike a Response, makes the receiver answer a call with samp.error.
    if (!onMessage_) return std::nullopt;
    return onMessage_(in);
  };
  handlers.response = [this](const ReceivedResponse& in) {
    std::lock_guard one(handlers_);
    if (onResponse_) onResponse_(in);
  };
  handlers.hubLeft = [this](const std::string& reason) {
    // Forget's result decides whether the loss is announced; on false the message ends here.
    if (hub_->Forget()) HubLeft(reason);
  };
  // Runs on the receiver's replier thread and takes no `handlers_` lock itself, so a message
  // handler still at work does not hold back a reply already queued.
  handlers.reply = [this](const std::string& msgId, const Response& response) {
    hub_->Reply(msgId, response);
  };
  receiver_ = std::make_unique<Receiver>(std::move(handlers));
}

Client::~Client() {
  Unregister();
}

void Client::SetMessageHandler(MessageHandler handler) {
  onMessage_ = std::move(handler);
}
void Client::SetResponseHandler(ResponseHandler handler) {
  onResponse_ = std::move(handler);
}
void Client::SetDisconnectHandler(DisconnectHandler handler) {
  onDisconnect_ = std::move(handler);
}

// Ends the waits before taking the lock, so a thread in WaitForResponses is let go even while
// another handler runs. The callback server is left running: this may be one of its own threads,
// which Receiver::Stop would join.
void Client::HubLeft(const std::string& reason) {
  receiver_->HubGone();
  std::lock_guard one(handlers_);
  if (onDisconnect_) onDisconnect_(reason);
}

// --- registration ---

SampOutcome Client::Register() {
  HubSearch search = FindHub();
  if (!search.hub) return SampOutcome{SampStatus::NoHub, search.message};
  return Register(*search.hub);
}

// The order is fixed: the hub's registration gives the private key that Start needs, and Start
// gives the URL that the hub is then told.
SampOutcome Client::Register(const HubLocation& hub) {
  Unregister();
  SampOutcome outcome = hub_->Register(hub);
  if (!outcome.ok()) return outcome;
  std::string error;
  if (!receiver_->Start(hub_->privateKey(), error)) {
    Unregister();
    return SampOutcome{SampStatus::Failed, error};
  }
  outcome = hub_->SetXmlrpcCallback(receiver_->url());
  // Undoes both steps, but returns the callback's failure, not the outcome of unregistering.
  if (!outcome.ok()) Unregister();
  return outcome;
}

SampOutcome Client::DeclareMetadata(const Metadata& metadata) {
  return hub_->DeclareMetadata(metadata);
}

SampOutcome Client::DeclareSubscriptions(const std::vector<std::string>& mtypes) {
  Value subscriptions = Value::OfMap({});
  // Without these subscriptions the hub would not send us its shutdown or disconnect messages, and
  // Deliver could not report the loss.
  for (const char* own : {"samp.app.ping", "samp.hub.event.shutdown", "samp.hub.disconnect"})
    subscriptions.set(own, Value::OfMap({}));
  for (const std::string& mtype : mtypes) subscriptions.set(mtype, Value::OfMap({}));
  return hub_->DeclareSubscriptions(subscriptions);
}

// The receiver stops even when the hub's call fails; the outcome is the hub's alone.
SampOutcome Client::Unregister() {
  const SampOutcome outcome = hub_->Unregister();
  receiver_->Stop();
  return outcome;
}

bool Client::connected() const {
  return hub_->connected();
}
const std::string& Client::selfId() const {
  return hub_->selfId();
}
const std::string& Client::hubId() const {
  return hub_->hubId();
}
const HubLocation& Client::hub() const {
  return hub_->hub();
}
std::string Client::callbackUrl() const {
  return receiver_->url();
}

// --- the other clients ---

SampOutcome Client::GetMetadata(const std::string& clientId, Value& metadata) {
  return hub_->GetMetadata(clientId, metadata);
}

// Makes one call for the list and one more for each other client, each with its own timeout: five
// others mean six calls. The first failure ends the walk, leaving in `clients` those already
// named.
SampOutcome Client::SubscribedClients(const std::string& mtype, std::vector<ClientInfo>& clients) {
  clients.clear();
  Value subscribed;
  SampOutcome outcome = hub_->GetSubscribedClients(mtype, subscribed);
  if (!outcome.ok()) return outcome;
  for (const auto& [id, subscription] : subscribed.map()) {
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
  // The closest kind of match that any client has: the whole name, then its beginning, then
  // a part of it ("ds9" of "SAOImageDS9"), each without regard to case.
  const std::string wanted = LowerCase(name);
  std::vector<ClientInfo> named[3];
  // An empty name would be found at position 0 of every client's name and so match them all.
  if (wanted.empty()) return {};
  for (const ClientInfo& c : clients) {
    const std::string have = LowerCase(c.name);
    const std::size_t at = have.find(wanted);
    if (at == std::string::npos) continue;
    // For "ds9", "DS9" has the same length and goes to 0, "ds9-two" starts with it and goes to 1,
    // and "SAOImageDS9" holds it at position 8 and goes to 2.
    named[have.size() == wanted.size() ? 0 : at == 0 ? 1 : 2].push_back(c);
  }
  for (std::vector<ClientInfo>& kind : named)
    if (!kind.empty()) return std::move(kind);
  return {};
}

// --- messages ---

SampOutcome Client::Notify(const std::string& recipient, const Message& message) {
  return hub_->Notify(recipient, message);
}

SampOutcome Client::NotifyAll(const Message& message, std::vector<std::string>* recipients) {
  return hub_->NotifyAll(message, recipients);
}

SampOutcome Client::Call(const std::string& recipient, const std::string& msgTag,
                         const Message& message) {
  return hub_->Call(recipient, msgTag, message);
}

SampOutcome Client::CallAll(const std::string& msgTag, const Message& message,
                            std::vector<std::string>& recipients) {
  return hub_->CallAll(msgTag, message, recipients);
}

SampOutcome Client::Reply(const std::string& msgId, const Response& response) {
  return hub_->Reply(msgId, response);
}

// Replies that came before the call count too. If two of three have come by the deadline, both are
// appended and the result is false.
bool Client::WaitForResponses(const std::string& msgTag, std::size_t count,
                              std::chrono::steady_clock::time_point deadline,
                              std::vector<ReceivedResponse>& responses) {
  return receiver_->WaitForResponses(msgTag, count, deadline, responses);
}

// --- files ---

std::string Client::ServeFile(const std::string& utf8Path, const std::string& fileName) {
  return receiver_->ServeFile(utf8Path, fileName);
}

// Takes the exact URL ServeFile gave: of one file served twice, the other URL stays good. A
// download already begun goes on, as it holds the file open itself.
void Client::StopServing(const std::string& url) {
  receiver_->StopServing(url);
}

}  // namespace zarnak::samp

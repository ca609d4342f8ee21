// The hub's side of a SAMP client: every XML-RPC call it makes to the hub (samp.hub.*), and the
// registration the hub gave it (the private key the calls carry, our id and the hub's).
//
// Every call has one deadline, the timeout from its start, for the whole of it (connecting,
// writing, and reading the answer's head and body): a hub that does not answer, or answers a
// byte or a header line now and then, makes the call fail with SampStatus::Timeout at the
// deadline, never hang. What the hub answers is
// untrusted: a malformed document or a value of the wrong shape fails the call with
// SampStatus::BadAnswer and a message. Calls may come from any thread and are made one at a
// time. A call that finds no hub where we were registered forgets the registration and tells
// the handler given at construction. Plain C++.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "samp/hub_location.h"
#include "samp/samp_message.h"
#include "samp/xmlrpc.h"

namespace zarnak::samp {

class HubProxy {
 public:
  // The hub is gone for us: a call found none. Called on the thread of that call, once the
  // registration is forgotten.
  using LostHandler = std::function<void(const std::string& reason)>;

  HubProxy(std::chrono::milliseconds timeout, LostHandler lost);
  HubProxy(const HubProxy&) = delete;
  HubProxy& operator=(const HubProxy&) = delete;

  std::chrono::milliseconds timeout() const { return timeout_; }

  // samp.hub.register with the hub at `hub`; our key and ids kept.
  SampOutcome Register(const HubLocation& hub);
  // samp.hub.unregister when registered. The registration is forgotten either way.
  SampOutcome Unregister();
  // Not registered from now on, without a word to the hub (which shut down, or disconnected
  // us); our ids stay readable until the next Register or Unregister. True when we were.
  bool Forget();

  bool connected() const;
  std::string privateKey() const;     // "" when never registered or unregistered
  const std::string& selfId() const;  // "" when never registered or unregistered
  const std::string& hubId() const;
  const HubLocation& hub() const;

  // The calls of a registered client, each with our private key first; NotConnected when we
  // have none.
  SampOutcome SetXmlrpcCallback(const std::string& url);
  SampOutcome DeclareMetadata(const Metadata& metadata);
  // `subscriptions`: a map of mtypes, each with its subscription's params.
  SampOutcome DeclareSubscriptions(const Value& subscriptions);
  // The map of the clients subscribed to `mtype`, by id.
  SampOutcome GetSubscribedClients(const std::string& mtype, Value& subscribed);
  SampOutcome GetMetadata(const std::string& clientId, Value& metadata);
  SampOutcome Notify(const std::string& recipient, const Message& message);
  SampOutcome NotifyAll(const Message& message, std::vector<std::string>* recipients);
  SampOutcome Call(const std::string& recipient, const std::string& msgTag, const Message& message);
  SampOutcome CallAll(const std::string& msgTag, const Message& message,
                      std::vector<std::string>& recipients);
  SampOutcome Reply(const std::string& msgId, const Response& response);

 private:
  // One XML-RPC call to the hub, over within `timeout` from its start; its value in `result`.
  SampOutcome CallHub(const std::string& method, std::vector<Value> params, Value& result,
                      std::chrono::milliseconds timeout);
  // A call with our private key first.
  SampOutcome CallAsUs(const std::string& method, std::vector<Value> params, Value& result);
  SampOutcome BadShape(const std::string& method, const std::string& what) const;
  std::string HubName() const;

  const std::chrono::milliseconds timeout_;
  const LostHandler lost_;

  mutable std::mutex mutex_;  // guards the registration
  bool connected_ = false;
  HubLocation hub_;
  HttpUrl hubUrl_;
  std::string privateKey_, selfId_, hubId_;

  std::mutex oneCall_;  // one call to the hub at a time
};

}  // namespace zarnak::samp

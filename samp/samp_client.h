// A SAMP client (IVOA Simple Application Messaging Protocol 1.3, standard profile): registers
// with the hub found by FindHub, declares its metadata and subscriptions, receives the hub's
// calls on a callback server of its own (HTTP on 127.0.0.1, on a port the system chooses),
// sends notifications and calls, and collects the replies.
//
// It is made of two parts: the hub proxy (samp/hub_proxy.h), which makes every call to the hub
// and holds our registration, and the receiver (samp/receiver.h), which runs the callback
// server, handles what the hub sends us, queues our replies and serves files. The client
// registers the one and starts the other, and passes what the receiver hears to its handlers.
// Sending a table is samp/table_sender.h, over a client.
//
// Every call to the hub is over within Options::hubTimeout from its start (connecting, writing
// and reading, whole): a hub that does not answer, or trickles its answer, makes the call fail
// with SampStatus::Timeout, never hang. What the
// hub answers is untrusted: a malformed document or a value of the wrong shape fails the call
// with SampStatus::BadAnswer and a message.
//
// Threads. The methods may be called from any thread; calls to the hub are made one at a time.
// The handlers (messages, responses, disconnection) are called on the callback server's threads,
// one at a time (never two at once), never on the caller's: a window marshals them to its own
// thread (for Qt, a queued invocation). A handler may call Notify, Call, Reply and the queries; it
// must not call Unregister or destroy the client (that stops the thread it runs on). The handlers
// are set before Register.
//
// Plain C++ in this header, so the command line and the window use the one client.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "samp/hub_location.h"
#include "samp/samp_message.h"
#include "samp/user_environment.h"
#include "samp/xmlrpc.h"

namespace zarnak::samp {

class HubProxy;
class Receiver;

class Client {
 public:
  struct Options {
    std::chrono::milliseconds hubTimeout{1000};
  };

  // Handlers; see "Threads" above.
  // A message of a declared subscription. For a call, what it returns is sent back to the hub
  // as the reply (samp.hub.reply) once the hub has its answer to receiveCall; for a
  // notification it is dropped. samp.app.ping, samp.hub.event.shutdown and samp.hub.disconnect are
  // handled by the client itself and not passed on. Without a handler a call is answered with
  // samp.error.
  using MessageHandler = std::function<Response(const IncomingMessage&)>;
  // A reply to one of our calls (also kept for WaitForResponses).
  using ResponseHandler = std::function<void(const ReceivedResponse&)>;
  // The hub is gone for us: samp.hub.event.shutdown, samp.hub.disconnect (with its reason), or a
  // call to the hub that found none. The client is disconnected when it is called.
  using DisconnectHandler = std::function<void(const std::string& reason)>;

  Client();
  explicit Client(Options options);
  ~Client();  // unregisters when registered, stops the callback server
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void SetMessageHandler(MessageHandler handler);
  void SetResponseHandler(ResponseHandler handler);
  void SetDisconnectHandler(DisconnectHandler handler);

  // Registers with the hub at `hub` (FindHub when not given): samp.hub.register, then starts
  // the callback server and samp.hub.setXmlrpcCallback. Then DeclareMetadata and
  // DeclareSubscriptions, which may be called again later. Our own id is selfId().
  SampOutcome Register();
  SampOutcome Register(const HubLocation& hub);
  SampOutcome DeclareMetadata(const Metadata& metadata);
  // The mtypes we take (samp.app.ping is always added, and samp.hub.event.shutdown and
  // samp.hub.disconnect), each with empty subscription params; wildcards as SAMP allows.
  SampOutcome DeclareSubscriptions(const std::vector<std::string>& mtypes);
  // samp.hub.unregister; the callback server stops. Nothing happens when not registered.
  SampOutcome Unregister();

  bool connected() const;
  const std::string& selfId() const;  // "" before Register and after Unregister
  const std::string& hubId() const;
  const HubLocation& hub() const;

  // The clients subscribed to `mtype` (samp.hub.getSubscribedClients), each with its
  // samp.name (samp.hub.getMetadata), ourselves left out.
  SampOutcome SubscribedClients(const std::string& mtype, std::vector<ClientInfo>& clients);
  // The metadata map a client declared (samp.hub.getMetadata).
  SampOutcome GetMetadata(const std::string& clientId, Value& metadata);
  // The clients among `clients` whose samp.name is `name`, compared without case; when none
  // is, those whose name begins with it; when none does, those whose name holds it.
  static std::vector<ClientInfo> Named(const std::vector<ClientInfo>& clients,
                                       const std::string& name);

  SampOutcome Notify(const std::string& recipient, const Message& message);
  // samp.hub.notifyAll; `recipients` the ids the hub sent it to, when given.
  SampOutcome NotifyAll(const Message& message, std::vector<std::string>* recipients = nullptr);
  // samp.hub.call: the reply comes later, tagged `msgTag`, to the response handler and to
  // WaitForResponses.
  SampOutcome Call(const std::string& recipient, const std::string& msgTag, const Message& message);
  // samp.hub.callAll: `recipients` the ids of the clients it went to.
  SampOutcome CallAll(const std::string& msgTag, const Message& message,
                      std::vector<std::string>& recipients);
  // The reply to a call made to us (samp.hub.reply), when the message handler did not give it.
  SampOutcome Reply(const std::string& msgId, const Response& response);

  // Waits until `count` replies tagged `msgTag` came, or until `deadline`; appends them to
  // `responses` (and forgets them). True when all came; false at the deadline or when the hub
  // went away.
  bool WaitForResponses(const std::string& msgTag, std::size_t count,
                        std::chrono::steady_clock::time_point deadline,
                        std::vector<ReceivedResponse>& responses);

  // Serves the file at `utf8Path` from the callback server, for clients that cannot read our
  // files (another machine, a program under another system's emulation), until StopServing or
  // Unregister. The URL ("http://127.0.0.1:40123/files/9c1f.../stars.vot", `fileName` its
  // last part, encoded), "" when no callback server runs.
  std::string ServeFile(const std::string& utf8Path, const std::string& fileName);
  void StopServing(const std::string& url);

  // The address of the callback server ("http://127.0.0.1:40123/"), "" when none runs.
  std::string callbackUrl() const;

 private:
  // The hub is gone for us (it shut down, disconnected us, or a call found none): the waits
  // end and the disconnect handler hears why, once.
  void HubLeft(const std::string& reason);

  // Set before Register; called one at a time. Recursive: a handler may call the hub, whose
  // finding none calls the disconnect handler.
  MessageHandler onMessage_;
  ResponseHandler onResponse_;
  DisconnectHandler onDisconnect_;
  std::recursive_mutex handlers_;

  std::unique_ptr<HubProxy> hub_;
  std::unique_ptr<Receiver> receiver_;
};

}  // namespace zarnak::samp

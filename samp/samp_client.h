// A SAMP client (IVOA Simple Application Messaging Protocol 1.3, standard profile): registers
// with the hub found by FindHub, declares its metadata and subscriptions, receives the hub's
// calls on a callback server of its own (HTTP on 127.0.0.1, on a port the system chooses),
// sends notifications and calls, and collects the replies.
//
// Every call to the hub is bounded by Options::hubTimeout (connecting, writing and reading):
// a hub that does not answer makes the call fail with SampStatus::Timeout, never hang. What the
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
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "samp/hub_location.h"
#include "samp/user_environment.h"
#include "samp/xmlrpc.h"

namespace zarnak::samp {

enum class SampStatus {
  Ok,
  NoHub,         // no hub was found, or none listens where the lockfile says
  NotConnected,  // not registered (never, or no more: unregistered, hub gone)
  Timeout,       // the hub did not answer within Options::hubTimeout
  BadAnswer,     // the hub's answer is not XML-RPC, or not of the shape SAMP says
  HubFault,      // the hub answered with an XML-RPC fault (its string is in the message)
  Failed,        // anything else: the callback server could not start, a wrong argument
};

// A closed outcome: the status, and for anything but Ok a one-line message in the program's
// voice ("the SAMP hub at http://127.0.0.1:4242/ did not answer within 1 s").
struct SampOutcome {
  SampStatus status = SampStatus::Ok;
  std::string message;
  bool ok() const { return status == SampStatus::Ok; }
};

// A SAMP message: its mtype and its params (a map).
struct Message {
  std::string mtype;
  Value params = Value::OfMap({});
};

inline constexpr const char* kTableLoadVoTable = "table.load.votable";

// table.load.votable: the VOTable at `url`, named `name`, which later messages about its rows
// call `tableId`.
Message TableLoadMessage(const std::string& url, const std::string& tableId,
                         const std::string& name);

// A message that reached us: from `sender` (a client id), a call when `msgId` is not empty
// (the hub waits for our Reply under that id), a notification otherwise.
struct IncomingMessage {
  std::string sender;
  std::string msgId;
  Message message;
  bool isCall() const { return !msgId.empty(); }
};

// A reply: samp.status ("samp.ok", "samp.warning", "samp.error"), samp.result, samp.error.
struct Response {
  std::string status = "samp.ok";
  Value result = Value::OfMap({});
  Value error = Value::OfMap({});  // samp.errortxt and the like, for a warning or an error
  bool ok() const { return status == "samp.ok"; }
  bool failed() const { return status == "samp.error"; }
  // A samp.error reply with samp.errortxt `text`.
  static Response Error(std::string text);
  // The samp.errortxt of a reply, "" when there is none.
  std::string errorText() const;
  Value ToValue() const;
};

// A reply to one of our calls: from `responder` (a client id), to the call we tagged `msgTag`.
struct ReceivedResponse {
  std::string responder;
  std::string msgTag;
  Response response;
};

// What we say of ourselves (samp.name, samp.description.text, samp.icon.url,
// samp.documentation.url, and "zarnak.version").
struct Metadata {
  std::string name;
  std::string description;
  std::string iconUrl;
  std::string documentationUrl;
  std::string version;
  Value ToValue() const;
};

// A client of the hub, as others see it.
struct ClientInfo {
  std::string id;    // the hub's id of the client ("c1")
  std::string name;  // its samp.name ("topcat"), "" when it declared none
};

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
  const std::string& selfId() const;  // "" when not connected
  const std::string& hubId() const;
  const HubLocation& hub() const;

  // The clients subscribed to `mtype` (samp.hub.getSubscribedClients), each with its
  // samp.name (samp.hub.getMetadata), ourselves left out.
  SampOutcome SubscribedClients(const std::string& mtype, std::vector<ClientInfo>& clients);
  // The metadata map a client declared (samp.hub.getMetadata).
  SampOutcome GetMetadata(const std::string& clientId, Value& metadata);
  // The clients among `clients` whose samp.name is `name`, compared without case.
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
  // samp.hub.callAndWait: the hub waits up to `timeout` for the reply (and our wait to the hub
  // is bounded by timeout + Options::hubTimeout).
  SampOutcome CallAndWait(const std::string& recipient, const Message& message,
                          std::chrono::seconds timeout, Response& reply);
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
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zarnak::samp

// What SAMP's peers say to each other, as the parts of the client (the hub proxy, the receiver,
// the table sender) and its users hold it: the outcome of a call to the hub, messages, replies,
// a client's metadata. Plain C++.
#pragma once

#include <string>

#include "samp/xmlrpc.h"

namespace zarnak::samp {

enum class SampStatus {
  Ok,
  NoHub,         // no hub was found, or none listens where the lockfile says
  NotConnected,  // not registered (never, or no more: unregistered, hub gone)
  Timeout,       // the hub did not answer within the client's hub timeout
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
  Value ToValue() const;  // samp.mtype and samp.params
};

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

}  // namespace zarnak::samp

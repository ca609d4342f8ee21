// The receiving side of a SAMP client: the callback server (HTTP on 127.0.0.1, on a port the
// system chooses) that takes the hub's XML-RPC calls (samp.client.receiveNotification,
// receiveCall, receiveResponse) when they carry our private key; the handling of the hub's own
// messages (samp.app.ping, samp.hub.event.shutdown, samp.hub.disconnect); the queue of our replies
// to calls, sent once the hub has our answer to its receiveCall; the replies to our own calls,
// kept for a wait; and the files served to clients that cannot read ours.
//
// Threads. The handlers are called on the callback server's threads, the reply handler on the
// receiver's own replier thread; none of them with a lock of the receiver's held. The callback
// server starts its threads as connections come, up to a bound, and lets go a connection that
// sends nothing for a second, so that local peers holding connections idle hold off the hub's
// calls for a second or so at most.
// Plain C++ in this header.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "samp/samp_message.h"
#include "samp/xmlrpc.h"

namespace httplib {
class Server;
}

namespace zarnak::samp {

class Receiver {
 public:
  struct Handlers {
    // A message that is not the hub's own; for a call, what it returns is our reply. Nothing
    // when the client takes no such message: a call is answered with samp.error.
    std::function<std::optional<Response>(const IncomingMessage&)> message;
    // A reply to one of our calls (kept for WaitForResponses too).
    std::function<void(const ReceivedResponse&)> response;
    // samp.hub.event.shutdown or samp.hub.disconnect came, with the reason to give.
    std::function<void(const std::string& reason)> hubLeft;
    // Sends our reply to a call to the hub (samp.hub.reply).
    std::function<void(const std::string& msgId, const Response& response)> reply;
  };

  explicit Receiver(Handlers handlers);
  ~Receiver();  // stops
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Starts the callback server and the replier, taking the calls that carry `privateKey`; the
  // replies kept from before go. False with `error` when the server cannot listen.
  bool Start(const std::string& privateKey, std::string& error);
  // Stops both, drops the replies not yet sent and the files served; ends the waits.
  void Stop();
  // The waits end: the hub is gone.
  void HubGone();

  // The address of the callback server ("http://127.0.0.1:40123/"), "" when none runs.
  std::string url() const;

  // Waits until `count` replies tagged `msgTag` came, or until `deadline`, or until the hub is
  // gone; appends them to `responses` (and forgets them). True when all came.
  bool WaitForResponses(const std::string& msgTag, std::size_t count,
                        std::chrono::steady_clock::time_point deadline,
                        std::vector<ReceivedResponse>& responses);

  // Serves the file at `utf8Path` at a path of its own under /files/, ending in `fileName`;
  // its URL, "" when no callback server runs.
  std::string ServeFile(const std::string& utf8Path, const std::string& fileName);
  void StopServing(const std::string& url);

 private:
  struct Served {
    std::string url, requestPath, file;  // the URL given out, its path as a request has it
  };

  // Answers one XML-RPC call of the hub; false with the fault's text.
  bool Receive(const MethodCall& call, std::string& fault);
  // A message for us: the hub's own handled here, the others handed to the message handler; a
  // call's reply queued for the replier.
  void Deliver(const IncomingMessage& in);
  void QueueReply(const std::string& msgId, Response response);
  void SendReplies();
  // The file served at a request's path, "" when none is.
  std::string ServedFile(const std::string& requestPath) const;

  const Handlers handlers_;

  mutable std::mutex mutex_;         // guards what follows
  std::condition_variable changed_;  // a response came, a reply is to be made, the hub went
  std::string privateKey_;
  bool listening_ = false;  // started, and the hub not gone
  bool stopping_ = false;
  std::vector<ReceivedResponse> responses_;
  std::deque<std::pair<std::string, Response>> replies_;  // to calls made to us
  std::vector<Served> served_;
  int port_ = 0;

  std::unique_ptr<httplib::Server> server_;
  std::thread serverThread_, replier_;
};

}  // namespace zarnak::samp

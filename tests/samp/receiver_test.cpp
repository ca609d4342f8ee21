// The receiver on its own, with the test in the hub's place: XML-RPC calls posted to its
// callback server on the loopback address, and what it hands on to its handlers; the replies
// to our calls kept for a wait; the files it serves.
#include "samp/receiver.h"

// clang-format off
// Before cpp-httplib, which draws from std::mt19937.
#include "system/qt_random_engine.h"
#include <httplib.h>
// clang-format on

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "samp/hub_location.h"
#include "samp/xmlrpc.h"
#include "system/system_paths.h"
#include "tests/support/temp_dir.h"

namespace zarnak::samp {
namespace {

using namespace std::chrono_literals;

constexpr const char* kKey = "key-of-the-test";

// What the receiver handed on, in the order it came; waited for, as the replies come on the
// receiver's own thread.
struct Heard {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<IncomingMessage> messages;
  std::vector<ReceivedResponse> responses;
  std::vector<std::string> hubLeft;
  std::vector<std::pair<std::string, Response>> replies;
  std::optional<Response> answer = Response{};  // what the message handler returns

  Receiver::Handlers Handlers() {
    Receiver::Handlers h;
    h.message = [this](const IncomingMessage& in) {
      std::lock_guard lock(mutex);
      messages.push_back(in);
      return answer;
    };
    h.response = [this](const ReceivedResponse& in) { Add(responses, in); };
    h.hubLeft = [this](const std::string& reason) { Add(hubLeft, reason); };
    h.reply = [this](const std::string& msgId, const Response& response) {
      Add(replies, std::make_pair(msgId, response));
    };
    return h;
  }
  template <typename T, typename V>
  void Add(std::vector<T>& to, V value) {
    {
      std::lock_guard lock(mutex);
      to.push_back(std::move(value));
    }
    changed.notify_all();
  }
  bool WaitForReplies(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return replies.size() >= count; });
  }
};

// The test as the hub: posts one call to the receiver; the fault's text, "" for an answer.
std::string Post(const Receiver& receiver, const std::string& method, std::vector<Value> params) {
  HttpUrl url;
  EXPECT_TRUE(SplitHttpUrl(receiver.url(), url)) << receiver.url();
  httplib::Client http(url.host, url.port);
  http.set_read_timeout(5, 0);
  const httplib::Result answer =
      http.Post("/xmlrpc", WriteMethodCall(MethodCall{method, std::move(params)}), "text/xml");
  if (!answer) return "no answer: " + httplib::to_string(answer.error());
  MethodResponse response;
  std::string error;
  if (!ReadMethodResponse(answer->body, response, error)) return "not a response: " + error;
  return response.fault ? response.faultString : "";
}

Value MessageValue(const std::string& mtype, Value params = Value::OfMap({})) {
  return Message{mtype, std::move(params)}.ToValue();
}

struct ReceiverTest : ::testing::Test {
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(receiver.Start(kKey, error)) << error;
  }
  Heard heard;
  Receiver receiver{heard.Handlers()};
};

TEST_F(ReceiverTest, RefusesCallsThatAreNotTheHubsOrNotSamps) {
  HttpUrl url;
  ASSERT_TRUE(SplitHttpUrl(receiver.url(), url));
  EXPECT_EQ(url.host, "127.0.0.1");
  const struct {
    const char* name;
    std::string method;
    std::vector<Value> params;
    const char* fault;  // its beginning
  } cases[] = {
      {"another key",
       "samp.client.receiveNotification",
       {Value("key-of-another"), Value("c1"), MessageValue("x.y")},
       "not this client's private key"},
      {"no key", "samp.client.receiveNotification", {}, "not this client's private key"},
      {"a key that is not a string",
       "samp.client.receiveNotification",
       {Value::OfMap({}), Value("c1"), MessageValue("x.y")},
       "not this client's private key"},
      {"a method SAMP has not", "samp.client.receiveSomething", {Value(kKey)}, "no method "},
      {"a notification without its sender",
       "samp.client.receiveNotification",
       {Value(kKey), MessageValue("x.y")},
       "receiveNotification takes a key, a sender and a message"},
      {"a message without an mtype",
       "samp.client.receiveNotification",
       {Value(kKey), Value("c1"), Value::OfMap({{"samp.params", Value::OfMap({})}})},
       "receiveNotification takes a key, a sender and a message: a message without a samp.mtype"},
      {"params that are not a map",
       "samp.client.receiveCall",
       {Value(kKey), Value("c1"), Value("m1"),
        Value::OfMap({{"samp.mtype", Value("x.y")}, {"samp.params", Value("p")}})},
       "receiveCall takes a key, a sender, a message id and a message: a message whose "
       "samp.params is not a map"},
      {"a call without a message id",
       "samp.client.receiveCall",
       {Value(kKey), Value("c1"), Value(""), MessageValue("x.y")},
       "receiveCall takes a key, a sender, a message id and a message"},
      {"a response without a status",
       "samp.client.receiveResponse",
       {Value(kKey), Value("c1"), Value("t1"), Value::OfMap({})},
       "receiveResponse takes a key, a responder, a tag and a response: a response without a "
       "samp.status"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fault = Post(receiver, c.method, c.params);
    EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
  }
  // A document that is not XML-RPC at all.
  httplib::Client http(url.host, url.port);
  const httplib::Result answer = http.Post("/xmlrpc", "<html/>", "text/xml");
  ASSERT_TRUE(answer);
  MethodResponse response;
  std::string error;
  ASSERT_TRUE(ReadMethodResponse(answer->body, response, error)) << error;
  EXPECT_TRUE(response.fault);
  EXPECT_EQ(response.faultString.rfind("not an XML-RPC call: ", 0), 0u) << response.faultString;

  std::lock_guard lock(heard.mutex);
  EXPECT_TRUE(heard.messages.empty());
  EXPECT_TRUE(heard.responses.empty());
  EXPECT_TRUE(heard.replies.empty());
}

TEST_F(ReceiverTest, HandsOnMessagesAndRepliesToCalls) {
  const struct {
    const char* name;
    std::optional<Response> answer;  // the message handler's
    std::string method;
    std::vector<Value> params;
    bool handedOn;                  // to the message handler
    std::optional<Response> reply;  // sent to the hub for the call "m1"
    const char* hubLeft;            // the reason given, "" when the hub stays
  } cases[] = {
      {"a notification",
       Response{},
       "samp.client.receiveNotification",
       {Value(kKey), Value("c1"), MessageValue("table.highlight.row")},
       true,
       std::nullopt,
       ""},
      {"a call, answered by the handler",
       Response::Error("not that table"),
       "samp.client.receiveCall",
       {Value(kKey), Value("c1"), Value("m1"), MessageValue("table.highlight.row")},
       true,
       Response::Error("not that table"),
       ""},
      {"a call the handler does not take",
       std::nullopt,
       "samp.client.receiveCall",
       {Value(kKey), Value("c1"), Value("m1"), MessageValue("x.y")},
       true,
       Response::Error("this client takes no x.y"),
       ""},
      {"a ping",
       Response::Error("never asked"),
       "samp.client.receiveCall",
       {Value(kKey), Value("hub"), Value("m1"), MessageValue("samp.app.ping")},
       false,
       Response{},
       ""},
      {"the hub shutting down",
       Response{},
       "samp.client.receiveNotification",
       {Value(kKey), Value("hub"), MessageValue("samp.hub.event.shutdown")},
       false,
       std::nullopt,
       "the SAMP hub shut down"},
      {"the hub disconnecting us, with a reason",
       Response{},
       "samp.client.receiveCall",
       {Value(kKey), Value("hub"), Value("m1"),
        MessageValue("samp.hub.disconnect", Value::OfMap({{"reason", Value("too slow")}}))},
       false,
       Response{},
       "too slow"},
      {"the hub disconnecting us, without one",
       Response{},
       "samp.client.receiveNotification",
       {Value(kKey), Value("hub"), MessageValue("samp.hub.disconnect")},
       false,
       std::nullopt,
       "the SAMP hub disconnected us"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(heard.mutex);
      heard.messages.clear();
      heard.replies.clear();
      heard.hubLeft.clear();
      heard.answer = c.answer;
    }
    EXPECT_EQ(Post(receiver, c.method, c.params), "");
    // A ping after it: its reply comes after the case's own, when there is one.
    EXPECT_EQ(Post(receiver, "samp.client.receiveCall",
                   {Value(kKey), Value("hub"), Value("ping"), MessageValue("samp.app.ping")}),
              "");
    ASSERT_TRUE(heard.WaitForReplies(c.reply ? 2 : 1));
    std::lock_guard lock(heard.mutex);
    ASSERT_EQ(heard.messages.size(), c.handedOn ? 1u : 0u);
    if (c.handedOn) {
      EXPECT_EQ(heard.messages[0].sender, "c1");
      EXPECT_EQ(heard.messages[0].msgId, c.reply ? "m1" : "");
      EXPECT_EQ(heard.messages[0].message.mtype, c.params.back().textOf("samp.mtype"));
    }
    ASSERT_EQ(heard.replies.size(), c.reply ? 2u : 1u);
    if (c.reply) {
      EXPECT_EQ(heard.replies[0].first, "m1");
      EXPECT_EQ(heard.replies[0].second.ToValue(), c.reply->ToValue());
    }
    EXPECT_EQ(heard.replies.back().first, "ping");
    EXPECT_TRUE(heard.replies.back().second.ok());
    if (*c.hubLeft) {
      EXPECT_EQ(heard.hubLeft, std::vector<std::string>{c.hubLeft});
    } else {
      EXPECT_TRUE(heard.hubLeft.empty());
    }
  }
}

TEST_F(ReceiverTest, KeepsTheRepliesToOurCallsForAWait) {
  const auto response = [](const std::string& responder, const std::string& tag,
                           const char* status) {
    return std::vector<Value>{Value(kKey), Value(responder), Value(tag),
                              Value::OfMap({{"samp.status", Value(status)}})};
  };
  EXPECT_EQ(Post(receiver, "samp.client.receiveResponse", response("c1", "t1", "samp.ok")), "");
  EXPECT_EQ(Post(receiver, "samp.client.receiveResponse", response("c2", "t2", "samp.error")), "");
  EXPECT_EQ(Post(receiver, "samp.client.receiveResponse", response("c3", "t1", "samp.warning")),
            "");
  {
    std::lock_guard lock(heard.mutex);
    ASSERT_EQ(heard.responses.size(), 3u);  // each handed on as it came
    EXPECT_EQ(heard.responses[1].responder, "c2");
    EXPECT_EQ(heard.responses[1].msgTag, "t2");
    EXPECT_TRUE(heard.responses[1].response.failed());
  }
  const auto soon = [] { return std::chrono::steady_clock::now() + 5s; };
  std::vector<ReceivedResponse> got;
  EXPECT_TRUE(receiver.WaitForResponses("t1", 2, soon(), got));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].responder, "c1");
  EXPECT_EQ(got[1].responder, "c3");
  EXPECT_EQ(got[1].response.status, "samp.warning");
  // Taken, they are kept no more; the other tag's is.
  got.clear();
  EXPECT_FALSE(receiver.WaitForResponses("t1", 1, std::chrono::steady_clock::now(), got));
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(receiver.WaitForResponses("t2", 1, soon(), got));
  EXPECT_EQ(got.size(), 1u);
  // The hub gone, a wait ends at once.
  receiver.HubGone();
  got.clear();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(receiver.WaitForResponses("t3", 1, start + 30s, got));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// Connections to the callback server that each send a call's head and the start of its body,
// and then nothing until the test lets them go. They are opened one after the other, as a burst
// of them would overflow the server's queue of connections not yet accepted and have some of
// them taken only when their clients try again, a second later.
class IdleCalls {
 public:
  IdleCalls(const HttpUrl& url, std::size_t count) {
    for (std::size_t i = 0; i < count && Started(i); ++i)
      threads_.emplace_back([this, url] {
        httplib::Client http(url.host, url.port);
        http.set_write_timeout(30, 0);
        http.Post(
            "/xmlrpc", 4096,
            [this](std::size_t, std::size_t, httplib::DataSink& sink) {
              const std::string start = "<?xml version='1.0'?><methodCall>";
              const bool sent = sink.write(start.data(), start.size());
              std::unique_lock lock(mutex_);
              ++started_;
              changed_.notify_all();
              changed_.wait_for(lock, 30s, [&] { return released_; });
              return sent && false;  // the rest never comes
            },
            "text/xml");
      });
  }
  ~IdleCalls() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  // Whether every connection sent what it sends.
  bool Started() { return Started(threads_.size()); }

 private:
  bool Started(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return started_ == count; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t started_ = 0;
  bool released_ = false;
  std::vector<std::thread> threads_;
};

// A local peer holding connections to the callback server, each with half a call sent, holds
// off the hub's own calls for a second or so at most: they are answered at once while the
// server has threads to spare, and once the first idle connections are let go when it has none.
TEST_F(ReceiverTest, AnswersTheHubWhilePeersHoldConnectionsIdle) {
  HttpUrl url;
  ASSERT_TRUE(SplitHttpUrl(receiver.url(), url));
  const struct {
    std::size_t idle;
    std::chrono::milliseconds within;
  } cases[] = {{12, 1000ms}, {100, 2500ms}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.idle) + " idle connections");
    IdleCalls idle(url, c.idle);
    ASSERT_TRUE(idle.Started());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Post(receiver, "samp.client.receiveCall",
                   {Value(kKey), Value("hub"), Value("ping"), MessageValue("samp.app.ping")}),
              "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, c.within);
  }
}

TEST_F(ReceiverTest, ServesFilesUntilTold) {
  testing::TempDir work;
  const std::string path = work.File("stars.vot");
  {
    std::ofstream out(PathOfUtf8(path), std::ios::binary);
    out << "<VOTABLE>rows</VOTABLE>";
  }
  const std::string url = receiver.ServeFile(path, "the stars.vot");
  ASSERT_EQ(url.rfind(receiver.url() + "files/", 0), 0u) << url;
  EXPECT_EQ(url.substr(url.size() - 16), "/the%20stars.vot") << url;
  HttpUrl parts;
  ASSERT_TRUE(SplitHttpUrl(url, parts));
  httplib::Client http(parts.host, parts.port);
  const httplib::Result served = http.Get(parts.path);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_EQ(served->body, "<VOTABLE>rows</VOTABLE>");
  EXPECT_EQ(served->get_header_value("Content-Type"), "application/x-votable+xml");

  // A path under /files/ that was not given out is not found, nor is a file served no more.
  const httplib::Result other = http.Get("/files/0123/the%20stars.vot");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 404);
  receiver.StopServing(url);
  const httplib::Result gone = http.Get(parts.path);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 404);

  // Stopped, the receiver serves nothing and has no address.
  receiver.Stop();
  EXPECT_EQ(receiver.url(), "");
  EXPECT_EQ(receiver.ServeFile(path, "stars.vot"), "");
}

}  // namespace
}  // namespace zarnak::samp

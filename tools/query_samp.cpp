/*
 * Finds the SAMP clients that can load a table, sends them the address of a VOTable and reports
 * what each one answered. Prepare must succeed before Send, since it registers with the hub and
 * fills `receivers_`. Send turns the path into a URL, wraps it in a message under a random tag,
 * and collects the replies that carry this tag until the timeout. When no client was named, the
 * hub picks the recipients and `receivers_` only supplies their names for the messages.
 */
#include "tools/query_samp.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

#include "samp/file_url.h"
#include "system/system_paths.h"

namespace zarnak {

namespace {

using Clock = std::chrono::steady_clock;

void Say(const std::string& text) {
  std::fprintf(stderr, "zarnak-query: %s\n", text.c_str());
}

std::string Names(const std::vector<samp::ClientInfo>& clients) {
  std::string text;
  for (const samp::ClientInfo& c : clients) {
    if (!text.empty()) text += ", ";
    text += c.name.empty() ? c.id : c.name;
  }
  return text;
}

// Falls back to the id for a client without a name, and for one not in the list: a call to all may
// reach a client that was not there when Prepare asked.
std::string NameOf(const std::vector<samp::ClientInfo>& clients, const std::string& id) {
  for (const samp::ClientInfo& c : clients)
    if (c.id == id) return c.name.empty() ? id : c.name;
  return id;
}

// %g drops trailing zeros: 10000 ms gives "10 s", 1500 ms gives "1.5 s".
std::string SecondsText(std::chrono::milliseconds timeout) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(timeout.count()) / 1000.0);
  return text;
}

// Each digit takes the low four bits of one random draw, so 16 digits carry 64 bits.
std::string RandomHex(int digits) {
  std::random_device random;
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < digits; ++i) text += kHex[random() & 15];
  return text;
}

}  // namespace

SampSender::SampSender(const SampSendOptions& options) : options_(options) {}
SampSender::~SampSender() {
  client_.Unregister();
}

bool SampSender::Prepare() {
  samp::SampOutcome outcome = client_.Register();
  if (outcome.ok()) {
    samp::Metadata me;
    me.name = "zarnak-query";
    me.description = "Zarnak catalogue search: sends star lists found in the USNO-A/SA catalogues";
    me.version = ZARNAK_VERSION;
    outcome = client_.DeclareMetadata(me);
  }
  // An empty subscription list: this client sends messages and takes none. Each step runs only if
  // the one before succeeded, so `outcome` holds the first failure.
  if (outcome.ok()) outcome = client_.DeclareSubscriptions({});
  if (outcome.ok()) outcome = client_.SubscribedClients(samp::kTableLoadVoTable, receivers_);
  if (!outcome.ok()) {
    Say(outcome.message);
    return false;
  }
  if (receivers_.empty()) {
    Say("no SAMP client that loads tables is registered with the hub at " +
        client_.hub().xmlrpcUrl);
    return false;
  }
  if (!options_.client.empty()) {
    std::vector<samp::ClientInfo> named = samp::Client::Named(receivers_, options_.client);
    if (named.empty()) {
      Say("no SAMP client named \"" + options_.client +
          "\" loads tables; there are: " + Names(receivers_));
      return false;
    }
    // Narrowed only now, because the message above lists every client that could have been named.
    receivers_ = std::move(named);
  }
  return true;
}

// Only makes up a name and creates no file. Without a temporary folder, the current one is used.
std::string SampSender::TemporaryTable() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) folder = std::filesystem::current_path();
  return Utf8OfPath(std::filesystem::absolute(folder / ("zarnak-query-" + RandomHex(16) + ".vot")));
}

bool SampSender::Send(const std::string& path, bool temporary, const std::string& tableName) {
  const std::string url =
      options_.http ? client_.ServeFile(path, "zarnak-query.vot")
                    : samp::FileUrlOfPath(Utf8OfPath(std::filesystem::absolute(PathOfUtf8(path))),
                                          samp::kWindowsPaths);
  const samp::Message message =
      samp::TableLoadMessage(url, "zarnak-query-" + RandomHex(12), tableName);
  const std::string tag = "load-" + RandomHex(8);
  std::vector<std::string> sentTo;
  samp::SampOutcome outcome;
  if (options_.client.empty()) {
    outcome = client_.CallAll(tag, message, sentTo);
  } else {
    // The first failed call ends the loop, and Send then returns false even if earlier clients
    // were reached.
    for (const samp::ClientInfo& c : receivers_) {
      outcome = client_.Call(c.id, tag, message);
      if (!outcome.ok()) break;
      sentTo.push_back(c.id);
    }
  }
  std::vector<samp::ReceivedResponse> replies;
  // The deadline counts from the end of sending, so slow calls take nothing from the clients' time
  // to reply.
  if (outcome.ok() && !sentTo.empty())
    client_.WaitForResponses(tag, sentTo.size(), Clock::now() + options_.timeout, replies);
  // Not before the wait, as clients read the file from its URL while loading. A failed send comes
  // through here too, so the file is not left behind.
  if (temporary) {
    std::error_code ignored;
    std::filesystem::remove(PathOfUtf8(path), ignored);
  }
  if (!outcome.ok()) {
    Say(outcome.message);
    return false;
  }
  std::size_t loaded = 0;
  std::map<std::string, bool> answered;
  for (const samp::ReceivedResponse& r : replies) {
    answered[r.responder] = true;
    const std::string who = NameOf(receivers_, r.responder);
    // A warning still counts as loaded, and its text is shown.
    if (r.response.ok() || r.response.status == "samp.warning") {
      ++loaded;
      Say(who + " loaded the list" +
          (r.response.ok() ? "" : " with a warning: " + r.response.errorText()));
    } else {
      const std::string why = r.response.errorText();
      Say(who + " did not load the list: " + (why.empty() ? r.response.status : why));
    }
  }
  for (const std::string& id : sentTo)
    if (!answered.count(id)) {
      // Tells a client that was too slow from a lost hub, through which no reply could come any
      // more.
      if (client_.connected())
        Say(NameOf(receivers_, id) + " did not reply within " + SecondsText(options_.timeout));
      else
        Say(NameOf(receivers_, id) + " did not reply before the SAMP hub went away");
    }
  if (sentTo.empty()) Say("the hub sent the list to no client");
  return loaded > 0;
}

}  // namespace zarnak

/*
 * Runs the sending side of the command line in two steps over one hub connection. Prepare
 * registers, describes the client and fills receivers_. Send writes the table, passes it to
 * exactly those receivers and turns each reply into a line on standard error. Prepare has to
 * succeed before Send, which neither registers nor looks for clients itself.
 */
#include "tools/query_samp.h"

#include <chrono>
#include <cstdio>

#include "samp/samp_text.h"

namespace zarnak {

namespace {

void Say(const std::string& text) {
  std::fprintf(stderr, "zarnak-query: %s\n", text.c_str());
}

// Joined with commas; a client that declared no name appears under its id, so no entry is blank.
std::string Names(const std::vector<samp::ClientInfo>& clients) {
  std::string text;
  for (const samp::ClientInfo& c : clients) {
    if (!text.empty()) text += ", ";
    text += c.name.empty() ? c.id : c.name;
  }
  return text;
}

// An id that is not in the list comes back unchanged, so a reply can still be attributed.
std::string NameOf(const std::vector<samp::ClientInfo>& clients, const std::string& id) {
  for (const samp::ClientInfo& c : clients)
    if (c.id == id) return c.name.empty() ? id : c.name;
  return id;
}

}  // namespace

SampSender::SampSender(const SampSendOptions& options) : options_(options) {}
SampSender::~SampSender() {
  client_.Unregister();
}

// Each step runs only if the one before succeeded, so `outcome` ends up holding the first failure
// and its message is the one printed.
bool SampSender::Prepare() {
  samp::SampOutcome outcome = client_.Register();
  if (outcome.ok()) {
    samp::Metadata me;
    me.name = "zarnak-query";
    me.description = "Zarnak catalogue search: sends star lists found in the USNO-A/SA catalogues";
    me.version = ZARNAK_VERSION;
    outcome = client_.DeclareMetadata(me);
  }
  if (outcome.ok()) outcome = client_.DeclareSubscriptions({});
  if (outcome.ok()) outcome = sender_.Receivers(receivers_);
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
    // Send addresses receivers_ as it stands, so narrowing it here is what limits the sending to
    // the named client.
    receivers_ = std::move(named);
  }
  return true;
}

bool SampSender::Send(const std::string& path, const std::string& tableName,
                      const samp::TableWriter& write) {
  samp::OutgoingTable table = samp::TableSender::NewTable(
      "zarnak-query", tableName,
      options_.http ? samp::OutgoingTable::Reach::Served : samp::OutgoingTable::Reach::File, path);
  if (!samp::TableSender::Write(table, write)) return false;
  std::vector<samp::TableReply> replies;
  // To each client in turn, so that one the hub cannot reach keeps none of the others from it.
  const samp::SampOutcome outcome =
      sender_.SendAndWait(table, &receivers_, options_.timeout, replies);
  if (!outcome.ok()) {
    Say(outcome.message);
    return false;
  }
  bool loaded = false;
  for (const samp::TableReply& r : replies) {
    const std::string who = NameOf(receivers_, r.client);
    switch (r.load) {
      case samp::TableLoad::Loaded:
        Say(who + " loaded the list");
        break;
      case samp::TableLoad::Warned:
        Say(who + " loaded the list with a warning: " + r.text);
        break;
      case samp::TableLoad::Refused:
        Say(who + " did not load the list: " + r.text);
        break;
      case samp::TableLoad::NoReply:
        // Still being connected means the time ran out; otherwise the wait ended because the hub
        // was lost.
        Say(who + (client_.connected()
                       ? " did not reply within " + samp::DurationText(options_.timeout)
                       : " did not reply before the SAMP hub went away"));
        break;
    }
    // One success is enough, and the loop goes on so that later replies are reported too.
    loaded = loaded || r.loaded();
  }
  if (table.recipients.empty()) Say("the hub sent the list to no client");
  return loaded;
}

}  // namespace zarnak

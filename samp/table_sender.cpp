/*
 * Carries one table from file to settled replies, with an OutgoingTable as the state that the
 * steps fill in and pass along. NewTable gives it a path, an id and a tag, Write makes the file,
 * and Address sets the URL that the send steps put in their message, so it has to come before
 * them. Sending fills the recipients, which decide how many replies to wait for and who is listed
 * as silent. SendAndWait runs these steps from Address on, for a table whose file is already
 * written.
 */
#include "samp/table_sender.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "samp/file_url.h"
#include "samp/samp_text.h"
#include "samp/user_environment.h"
#include "system/system_paths.h"

namespace zarnak::samp {

Message TableLoadMessage(const std::string& url, const std::string& tableId,
                         const std::string& name) {
  return {kTableLoadVoTable,
          Value::OfMap({{"url", Value(url)}, {"table-id", Value(tableId)}, {"name", Value(name)}})};
}

std::vector<TableReply> ClassifyTableReplies(const std::vector<std::string>& recipients,
                                             const std::vector<ReceivedResponse>& replies) {
  std::vector<TableReply> classified;
  std::map<std::string, bool> replied;
  for (const ReceivedResponse& r : replies) {
    // Only marks that this client answered: a second reply from it still gets an entry of its own,
    // and so does a reply from a client that is not among the recipients.
    replied[r.responder] = true;
    TableReply reply{r.responder, TableLoad::Loaded, {}};
    if (r.response.status == "samp.warning") {
      reply.load = TableLoad::Warned;
      reply.text = r.response.errorText();
    } else if (!r.response.ok()) {
      reply.load = TableLoad::Refused;
      reply.text = r.response.errorText();
      // Keeps a refusal from being blank: without samp.errortxt, a status such as "samp.error"
      // becomes the text.
      if (reply.text.empty()) reply.text = r.response.status;
    }
    classified.push_back(std::move(reply));
  }
  for (const std::string& id : recipients)
    if (!replied.count(id)) classified.push_back(TableReply{id, TableLoad::NoReply, {}});
  return classified;
}

// --- the steps that need no client ---

OutgoingTable TableSender::NewTable(const std::string& program, const std::string& name,
                                    OutgoingTable::Reach reach, const std::string& path) {
  OutgoingTable table;
  table.path = path;
  if (table.path.empty()) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    // Without a usable temporary folder the file goes to the current one. The error_code overloads
    // keep these lookups from throwing a filesystem error.
    if (error) folder = std::filesystem::current_path(error);
    table.path = Utf8OfPath(std::filesystem::absolute(
        folder / PathOfUtf8(program + "-" + RandomHex(16) + ".vot"), error));
    table.temporary = true;
  }
  table.reach = reach;
  table.id = program + "-" + RandomHex(12);
  table.name = name;
  table.msgTag = "load-" + RandomHex(12);
  return table;
}

bool TableSender::Write(const OutgoingTable& table, const TableWriter& write) {
  if (write(table.path)) return true;
  // Does nothing for a path the caller chose, so whatever a failed writer left there stays.
  RemoveTemporaryFile(table);
  return false;
}

void TableSender::RemoveTemporaryFile(const OutgoingTable& table) {
  if (!table.temporary) return;
  std::error_code ignored;
  std::filesystem::remove(PathOfUtf8(table.path), ignored);
}

// --- the steps with the hub ---

SampOutcome TableSender::Receivers(std::vector<ClientInfo>& clients) {
  return client_.SubscribedClients(kTableLoadVoTable, clients);
}

SampOutcome TableSender::Address(OutgoingTable& table) {
  if (table.reach == OutgoingTable::Reach::File) {
    // The file URL needs an absolute path, since a client does not share our current folder.
    std::error_code ignored;
    table.url = FileUrlOfPath(
        Utf8OfPath(std::filesystem::absolute(PathOfUtf8(table.path), ignored)), kWindowsPaths);
    return {};
  }
  table.url = client_.ServeFile(table.path, Utf8OfPath(PathOfUtf8(table.path).filename()));
  if (table.url.empty())
    return SampOutcome{SampStatus::Failed,
                       "the table could not be served: no callback server runs"};
  return {};
}

SampOutcome TableSender::SendToAll(OutgoingTable& table) {
  const SampOutcome outcome = client_.CallAll(
      table.msgTag, TableLoadMessage(table.url, table.id, table.name), table.recipients);
  if (!outcome.ok()) client_.StopServing(table.url);
  return outcome;
}

SampOutcome TableSender::SendTo(OutgoingTable& table, const std::vector<ClientInfo>& clients) {
  const Message message = TableLoadMessage(table.url, table.id, table.name);
  // Filled one client at a time, so after a failure it holds the clients called before the failing
  // one, although the URL has been withdrawn by then.
  table.recipients.clear();
  for (const ClientInfo& c : clients) {
    const SampOutcome outcome = client_.Call(c.id, table.msgTag, message);
    if (!outcome.ok()) {
      client_.StopServing(table.url);
      return outcome;
    }
    table.recipients.push_back(c.id);
  }
  return {};
}

SampOutcome TableSender::SendToEach(OutgoingTable& table, const std::vector<ClientInfo>& clients,
                                    std::vector<TableReply>& failed) {
  const Message message = TableLoadMessage(table.url, table.id, table.name);
  table.recipients.clear();
  failed.clear();
  // Keeps the first failure, which is returned only if no call succeeds. With two clients of which
  // one fails, the result is Ok, with one recipient and one entry in `failed`. An empty `clients`
  // also gives Ok, with no recipients.
  SampOutcome first;
  for (const ClientInfo& c : clients) {
    const SampOutcome outcome = client_.Call(c.id, table.msgTag, message);
    if (outcome.ok()) {
      table.recipients.push_back(c.id);
    } else {
      failed.push_back(TableReply{c.id, TableLoad::Refused, outcome.message});
      if (first.ok()) first = outcome;
    }
  }
  if (table.recipients.empty() && !first.ok()) {
    client_.StopServing(table.url);
    return first;
  }
  return {};
}

std::vector<ReceivedResponse> TableSender::WaitForReplies(
    const OutgoingTable& table, std::chrono::steady_clock::time_point deadline) {
  std::vector<ReceivedResponse> replies;
  // With no recipients there is nothing to wait for, and the result is empty at once.
  if (!table.recipients.empty())
    client_.WaitForResponses(table.msgTag, table.recipients.size(), deadline, replies);
  return replies;
}

void TableSender::Withdraw(const OutgoingTable& table) {
  if (!table.url.empty()) client_.StopServing(table.url);
  std::vector<ReceivedResponse> dropped;
  // The count can never be reached and the deadline is the clock's epoch, already past, so this
  // collects the replies kept under the tag without waiting for more, and drops them.
  client_.WaitForResponses(table.msgTag, ~std::size_t{0}, {}, dropped);
}

SampOutcome TableSender::SendAndWait(OutgoingTable& table, const std::vector<ClientInfo>* clients,
                                     std::chrono::milliseconds timeout,
                                     std::vector<TableReply>& replies) {
  replies.clear();
  SampOutcome outcome = Address(table);
  std::vector<TableReply> failed;
  if (outcome.ok())
    outcome = clients != nullptr ? SendToEach(table, *clients, failed) : SendToAll(table);
  if (outcome.ok()) {
    // The deadline is taken after the calls went out, so time spent sending does not shorten the
    // wait for replies.
    replies = ClassifyTableReplies(
        table.recipients, WaitForReplies(table, std::chrono::steady_clock::now() + timeout));
    // Clients whose call failed are not in the recipients, so adding them here lists none of them
    // a second time as NoReply.
    replies.insert(replies.end(), failed.begin(), failed.end());
  }
  // Reached on failure as well as success, so a failed address or send also ends the serving and
  // removes a temporary file. Both wait until the replies are in, because clients read the table
  // through its URL in the meantime.
  Withdraw(table);
  RemoveTemporaryFile(table);
  return outcome;
}

}  // namespace zarnak::samp

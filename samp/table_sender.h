// Sending a table to the SAMP clients that load tables (table.load.votable), for the window and
// for zarnak-query: the table written to a file by the caller's writer (samp/ knows no table
// format), a URL for it (the file's own, or served from our callback server), the message to
// every client that takes tables or to each one chosen, and what each client made of it.
//
// The steps are there one by one for a caller that sends from one thread and hears the replies
// on another (the window); SendAndWait does them all for a caller that waits (zarnak-query).
// The steps that need the hub are a TableSender's, over a registered client, and are called
// where the client's calls are made; the others need no client. Plain C++.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "samp/samp_client.h"

namespace zarnak::samp {

inline constexpr const char* kTableLoadVoTable = "table.load.votable";

// The message that sends a table: the VOTable at `url`, named `name`, which later messages
// about its rows call `tableId`.
Message TableLoadMessage(const std::string& url, const std::string& tableId,
                         const std::string& name);

// Writes the table, a VOTable, to the file at `utf8Path`; true once it is whole there. Why it
// could not is the caller's to say: the writer keeps it.
using TableWriter = std::function<bool(const std::string& utf8Path)>;

// A table on its way to the clients.
struct OutgoingTable {
  enum class Reach {
    File,    // by its file:// URL, for the clients of this machine and system
    Served,  // served from our callback server (http://127.0.0.1:...), for any client
  };
  std::string path;        // its file (UTF-8)
  bool temporary = false;  // a file of the sender's naming, removed when the table is settled
  Reach reach = Reach::Served;
  std::string id;      // its table-id, which the messages about its rows give
  std::string name;    // its name in the clients' lists of tables
  std::string msgTag;  // the tag of the calls that send it, which their replies carry
  std::string url;     // where the clients read it, once addressed
  std::vector<std::string> recipients;  // the ids of the clients the calls went to, once sent
};

// What a client made of a table sent to it.
enum class TableLoad {
  Loaded,   // samp.ok
  Warned,   // samp.warning: loaded, with a warning
  Refused,  // samp.error, or a status SAMP does not know
  NoReply,  // no reply came while we waited
};

struct TableReply {
  std::string client;  // its id
  TableLoad load = TableLoad::NoReply;
  std::string text;  // the warning, or why it refused: its samp.errortxt, else its samp.status
  bool loaded() const { return load == TableLoad::Loaded || load == TableLoad::Warned; }
};

// The replies to a table sent to `recipients`: one for each reply, in the order they came, then
// a NoReply for each recipient that gave none, in their order.
std::vector<TableReply> ClassifyTableReplies(const std::vector<std::string>& recipients,
                                             const std::vector<ReceivedResponse>& replies);

class TableSender {
 public:
  explicit TableSender(Client& client) : client_(client) {}

  // --- the steps that need no client ---

  // A table for the clients named `name`, with a table-id and a message tag of its own (the id
  // begins with `program`), in the file at `path`; when `path` is empty, in a temporary file
  // of the system's temporary folder ("zarnak-query-9c1f....vot" for `program` zarnak-query).
  static OutgoingTable NewTable(const std::string& program, const std::string& name,
                                OutgoingTable::Reach reach, const std::string& path = {});
  // Writes it with `write`; false when it could not, and then a temporary file is removed.
  static bool Write(const OutgoingTable& table, const TableWriter& write);
  // Removes the table's file when it is a temporary one.
  static void RemoveTemporaryFile(const OutgoingTable& table);

  // --- the steps with the hub ---

  // The clients that take tables (subscribed to table.load.votable), ourselves left out.
  SampOutcome Receivers(std::vector<ClientInfo>& clients);
  // Gives the table its URL (table.url) as its reach says. Failed when it is to be served and
  // no callback server runs.
  SampOutcome Address(OutgoingTable& table);
  // table.load.votable tagged table.msgTag: to every client that takes tables (callAll), or to
  // each of `clients` in turn (call, the first that fails ending it); table.recipients the ids
  // it went to. When it fails, the table is served no more.
  SampOutcome SendToAll(OutgoingTable& table);
  SampOutcome SendTo(OutgoingTable& table, const std::vector<ClientInfo>& clients);
  // table.load.votable to each of `clients` in turn, whether or not the one before took it,
  // so that a client gone dead keeps nobody else from the table: table.recipients the ids it
  // went to, `failed` a Refused reply for each client the hub could not give it to, with the
  // hub's reason. Fails, and the table is served no more, only when it went to none of them.
  SampOutcome SendToEach(OutgoingTable& table, const std::vector<ClientInfo>& clients,
                         std::vector<TableReply>& failed);
  // The replies of the recipients, waited for until each replied, `deadline` passed or the hub
  // went.
  std::vector<ReceivedResponse> WaitForReplies(const OutgoingTable& table,
                                               std::chrono::steady_clock::time_point deadline);
  // The table is served no more, and the replies to it that the client keeps go.
  void Withdraw(const OutgoingTable& table);

  // All of it for a table written: addressed, sent (to each of `clients` as SendToEach does, or
  // to every client that takes tables when null), the replies waited for up to `timeout` and
  // classified into `replies`, a client the hub could not give it to among them as Refused;
  // then withdrawn, and its file removed when temporary.
  SampOutcome SendAndWait(OutgoingTable& table, const std::vector<ClientInfo>* clients,
                          std::chrono::milliseconds timeout, std::vector<TableReply>& replies);

 private:
  Client& client_;
};

}  // namespace zarnak::samp

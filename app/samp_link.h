// The window's link to a SAMP hub: registration, the tables the window sends, and the rows it
// and the other clients highlight and select in them.
//
// The window never waits for the hub. Every call to the hub runs, one at a time, on a thread of
// the link's own; its outcome comes back to the window's thread as a queued call, and so do the
// messages and replies that reach the client's callback server. A call that has not come back
// within a second leaves the link "not answering" until one does.
//
// A table is written to a temporary file and served from the client's callback server (HTTP on
// the loopback address), so that every client of the desktop can read it, a program under
// another system's emulation too. It is no longer served, and its file is removed, when every
// client it went to has replied, when the wait for them ends, or when the link goes.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "export/write_outcome.h"
#include "samp/samp_client.h"
#include "samp/table_sender.h"

namespace zarnak {

class SampLink : public QObject {
  Q_OBJECT

 public:
  enum class HubState {
    Unknown,       // not looked for yet
    Connected,     // registered
    NoHub,         // none found, or it shut down
    NotAnswering,  // a call has not come back within a second
    Failed,        // the hub refused or answered nonsense, or a table could not be written
  };

  struct Options {
    std::chrono::milliseconds hubTimeout{1000};  // each call to the hub, and the window's patience
    std::chrono::milliseconds loadTimeout{30000};  // the wait for the clients' replies to a table
  };

  explicit SampLink(QObject* parent = nullptr);
  SampLink(Options options, QObject* parent);
  // Removes the files of the tables still out, then unregisters (bounded by the hub timeout).
  ~SampLink() override;

  HubState state() const { return state_; }
  // What the last outcome said, for the menu's tooltip ("" when all is well).
  const QString& message() const { return message_; }
  void SetLoadTimeout(std::chrono::milliseconds timeout) { options_.loadTimeout = timeout; }

  // Registers with the hub when one is running; finding none only sets NoHub. Nothing when
  // registered already, or while a call to the hub is on its way.
  void ConnectIfRunning();
  // As ConnectIfRunning, then asks the hub which clients take tables: clientsKnown when it
  // has answered. Nothing while a call to the hub is on its way.
  void LookForClients();
  // The clients that take tables as the hub named them last (none without a hub).
  const std::vector<samp::ClientInfo>& clients() const { return clients_; }

  // Writes a table with `write` to a temporary file of the link's (the path in the system's
  // encoding) and sends it as table.load.votable to each client subscribed to it (or only to
  // the one whose id is `clientId`), registering first when the link is not. A client the hub
  // cannot reach keeps none of the others from it. Its number (from 1), which tableSent names; 0
  // when it could not be written (state Failed, the reason in message()). Once it went out to the
  // hub it is the table sent last.
  int SendTable(const std::function<WriteOutcome(const std::string& path)>& write,
                const std::string& name, const std::string& clientId = {});
  // The table sent last: its table-id, URL and temporary file ("" before the first).
  std::string tableId() const;
  std::string tableUrl() const;
  QString tablePath() const { return lastPath_; }
  // Tables whose file is still there, waiting for the clients' replies.
  int tablesOut() const { return static_cast<int>(out_.size()); }

  // table.highlight.row (one row) or table.select.rowList (any number) of the table sent
  // last, to every client, when registered. A selection not yet on its way is replaced by the
  // next one.
  void BroadcastRows(const std::vector<std::int64_t>& tableRows, bool highlight);

 signals:
  void stateChanged();
  // Another client highlighted (one row) or selected rows of the table sent last.
  void peerSelected(const std::vector<std::int64_t>& tableRows);
  // Table `table` went out to `receivers` clients (0 when none takes tables), or could not be
  // sent (-1, the reason in `why`); later it was settled: `replied` of them replied, and its
  // file was removed.
  void tableSent(int table, int receivers, const QString& why);
  void tableSettled(int replied, int receivers);
  // Some clients did not get table `table`, did not load it or did not reply: a line for
  // each, naming it ("topcat did not load the table: ..."), once the table was settled.
  void tableFailed(int table, const QStringList& lines);
  // The clients that take tables, by name, as the hub told them last.
  void clientsKnown(const std::vector<samp::ClientInfo>& clients);

 private:
  struct OutTable {
    samp::OutgoingTable table;  // its URL once the call went out
    int number = 0;             // as tableSent names it
    int receivers = -1;         // not known until the call went out
    int replied = 0;
    std::vector<samp::ReceivedResponse> replies;
    std::vector<samp::ClientInfo> clients;  // the clients it was meant for, with their names
    std::vector<samp::TableReply> failed;   // those the hub could not give it to
    std::unique_ptr<QTimer> deadline;
  };
  using Task = std::function<samp::SampOutcome()>;
  using TaskDone = std::function<void(const samp::SampOutcome&)>;

  // The hub's side, on the link's thread.
  void Post(Task task, TaskDone done);
  void Run();
  samp::SampOutcome EnsureRegistered();
  samp::Response Receive(const samp::IncomingMessage& message);

  // The window's side.
  void Waiting();
  void Done(const samp::SampOutcome& outcome);
  void SetState(HubState state, QString message);
  void KnowClients(std::vector<samp::ClientInfo> clients);
  void Replied(const samp::ReceivedResponse& response);
  void Settle(const std::string& msgTag);
  static QStringList FailureLines(const OutTable& out, std::chrono::milliseconds loadTimeout);

  Options options_;
  HubState state_ = HubState::Unknown;
  QString message_;
  int waiting_ = 0;                      // calls posted and not yet come back
  QTimer patience_;                      // a second since the oldest of them
  std::map<std::string, OutTable> out_;  // by message tag
  int sent_ = 0;
  std::vector<samp::ClientInfo> clients_;
  QString lastPath_;

  // Shared with the link's thread and the callback server's.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<Task, TaskDone>> tasks_;
  std::optional<samp::Message> selection_;  // the latest selection not yet broadcast
  bool stopping_ = false;
  std::string tableId_, tableUrl_;

  std::unique_ptr<samp::Client> client_;  // the link's thread only
  std::thread thread_;
};

}  // namespace zarnak

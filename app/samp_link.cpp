/*
 * Keeps the window in touch with a SAMP hub without making it wait for hub calls. Post queues a
 * task, Run carries tasks out one at a time on the link's own thread, and the outcome returns to
 * the window's thread as a queued call to Done, followed by the task's callback. Messages from
 * other clients enter through Receive on a callback thread. mutex_ guards what threads share: the
 * queue, the pending selection, stopping_ and the id and URL of the table sent last; out_,
 * waiting_, clients_ and the state have no lock and belong to the window's thread. A sent table
 * stays in out_ until Settle.
 */
#include "app/samp_link.h"

#include <charconv>
#include <utility>

#include "platform/system_text.h"
#include "samp/samp_text.h"

namespace zarnak {

namespace {

// Subscribing, recognising incoming messages and broadcasting share these two names, so the two
// directions can't drift apart.
constexpr const char* kHighlightRow = "table.highlight.row";
constexpr const char* kSelectRowList = "table.select.rowList";

samp::Metadata OurMetadata() {
  samp::Metadata metadata;
  metadata.name = "Zarnak";
  metadata.description = "Zarnak, the star catalogue browser: lists of USNO-SA1.0 stars";
  metadata.version = ZARNAK_VERSION;
  return metadata;
}

// A row number as SAMP carries it, a string of decimal digits; nothing for anything else.
std::optional<std::int64_t> RowNumber(const samp::Value& value) {
  if (!value.isString()) return std::nullopt;
  const std::string& text = value.text();
  std::int64_t row = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), row);
  // The whole text has to be the number: "12" gives 12, while "12a" leaves a rest, an empty or
  // overflowing text sets the error, and "-1" parses but fails the sign test.
  if (error != std::errc() || end != text.data() + text.size() || row < 0) return std::nullopt;
  return row;
}

// Falls back on the id when the client has an empty name or isn't in the list, so a message to the
// user can still tell the clients apart.
std::string NameOf(const std::vector<samp::ClientInfo>& clients, const std::string& id) {
  for (const samp::ClientInfo& c : clients)
    if (c.id == id) return c.name.empty() ? id : c.name;
  return id;
}

}  // namespace

// A line for each client that the hub could not give the table to, then for each one that
// refused it or gave no reply before the wait ended.
QStringList SampLink::FailureLines(const OutTable& out, std::chrono::milliseconds loadTimeout) {
  QStringList lines;
  for (const samp::TableReply& r : out.failed)
    lines << QString::fromStdString(NameOf(out.clients, r.client) +
                                    " could not be reached: " + r.text);
  // A receiver count of 0 or -1 means that no client was waited for, so there are no replies to
  // sort and the lines above are the whole answer.
  if (out.receivers <= 0) return lines;
  for (const samp::TableReply& r : samp::ClassifyTableReplies(out.table.recipients, out.replies))
    if (r.load == samp::TableLoad::Refused)
      lines << QString::fromStdString(NameOf(out.clients, r.client) +
                                      " did not load the table: " + r.text);
    else if (r.load == samp::TableLoad::NoReply)
      lines << QString::fromStdString(NameOf(out.clients, r.client) + " did not reply within " +
                                      samp::DurationText(loadTimeout));
  return lines;
}

SampLink::SampLink(QObject* parent) : SampLink(Options{}, parent) {}

SampLink::SampLink(Options options, QObject* parent) : QObject(parent), options_(options) {
  patience_.setSingleShot(true);
  connect(&patience_, &QTimer::timeout, this, [this] {
    if (waiting_ > 0)
      SetState(HubState::NotAnswering,
               QStringLiteral("The SAMP hub has not answered for a second."));
  });
  // The thread goes straight to sleep in Run; no hub is contacted until something is posted.
  thread_ = std::thread([this] { Run(); });
}

// Temporary files of tables still on their way are removed here, because their Settle will no
// longer come. Queued tasks are dropped unrun, but a task already running is waited for in the
// join, so closing can last as long as that hub call.
SampLink::~SampLink() {
  for (auto& [tag, out] : out_) samp::TableSender::RemoveTemporaryFile(out.table);
  out_.clear();
  {
    const std::lock_guard lock(mutex_);
    tasks_.clear();
    selection_.reset();
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();  // the client goes with the thread: it unregisters
}

// --- the hub's side, on the link's thread -------------------------------------------------

void SampLink::Post(Task task, TaskDone done) {
  // Counts the task before the thread can see it. Call Post on the window's thread only: the count
  // and the timer have no lock, and each Post is matched by one Done there.
  Waiting();
  {
    const std::lock_guard lock(mutex_);
    tasks_.emplace_back(std::move(task), std::move(done));
  }
  wake_.notify_all();
}

void SampLink::Run() {
  for (;;) {
    Task task;
    TaskDone done;
    {
      std::unique_lock lock(mutex_);
      // The condition is tested under the lock, so a wake-up sent before the thread sleeps isn't
      // lost. Stopping is checked first and wins over any work left.
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty() || selection_; });
      if (stopping_) break;
      if (!tasks_.empty()) {
        std::tie(task, done) = std::move(tasks_.front());
        tasks_.pop_front();
      } else {
        // A selection goes out only when no task is queued, and it never registers with a hub by
        // itself: without a connection it ends as NotConnected.
        task = [this, message = std::move(*selection_)] {
          if (!client_ || !client_->connected())
            return samp::SampOutcome{samp::SampStatus::NotConnected, {}};
          return client_->NotifyAll(message);
        };
        selection_.reset();
      }
    }
    // Runs without the lock, so the window can go on posting during a slow hub call. Tasks never
    // overlap, which is why client_ needs no lock: it is used on this thread alone.
    const samp::SampOutcome outcome = task();
    QMetaObject::invokeMethod(
        this,
        [this, outcome, done = std::move(done)] {
          // Done comes first, so the state is already up to date when the callback runs. In the
          // other order, a change of state could clear the client list that the callback has just
          // filled.
          Done(outcome);
          if (done) done(outcome);
        },
        Qt::QueuedConnection);
  }
  client_.reset();
}

// Has to run on the link's thread, as the first step of a task that needs the hub. A live
// connection is used again; otherwise a new client registers, then declares its metadata and
// subscriptions, stopping at the first step that fails.
samp::SampOutcome SampLink::EnsureRegistered() {
  if (client_ && client_->connected()) return {};
  // A client that lost its hub starts again with a new one: the hub may be another.
  client_.reset();
  auto client = std::make_unique<samp::Client>(samp::Client::Options{options_.hubTimeout});
  // The handlers are set before registering, so that nothing arriving right after it is missed.
  // They are called off the window's thread, so whatever touches the window's data is passed on as
  // a queued call.
  client->SetMessageHandler([this](const samp::IncomingMessage& m) { return Receive(m); });
  client->SetResponseHandler([this](const samp::ReceivedResponse& response) {
    QMetaObject::invokeMethod(
        this, [this, response] { Replied(response); }, Qt::QueuedConnection);
  });
  client->SetDisconnectHandler([this](const std::string& reason) {
    QMetaObject::invokeMethod(
        this, [this, reason] { SetState(HubState::NoHub, QString::fromStdString(reason)); },
        Qt::QueuedConnection);
  });
  samp::SampOutcome outcome = client->Register();
  if (outcome.ok()) outcome = client->DeclareMetadata(OurMetadata());
  if (outcome.ok()) outcome = client->DeclareSubscriptions({kHighlightRow, kSelectRowList});
  client_ = std::move(client);
  return outcome;
}

// On the callback server's thread: rows of the table sent last, highlighted or selected by
// another client, go to the window's thread.
samp::Response SampLink::Receive(const samp::IncomingMessage& incoming) {
  const samp::Message& message = incoming.message;
  const bool highlight = message.mtype == kHighlightRow;
  if (!highlight && message.mtype != kSelectRowList) return {};
  const std::string id = message.params.textOf("table-id");
  const std::string url = message.params.textOf("url");
  {
    const std::lock_guard lock(mutex_);
    // The id decides when there is one; the URL counts only when the id is empty. A message with a
    // foreign id is therefore refused even if its URL matches.
    const bool ours =
        (!id.empty() && id == tableId_) || (id.empty() && !url.empty() && url == tableUrl_);
    if (!ours) return samp::Response::Error("Zarnak did not send the table " + id + " " + url);
  }
  std::vector<std::int64_t> rows;
  if (highlight) {
    const samp::Value* row = message.params.find("row");
    const auto number = row ? RowNumber(*row) : std::nullopt;
    if (!number) return samp::Response::Error("table.highlight.row without a row number");
    rows.push_back(*number);
  } else {
    const samp::Value* list = message.params.find("row-list");
    if (list == nullptr || !list->isList())
      return samp::Response::Error("table.select.rowList without a row-list");
    rows.reserve(list->list().size());
    // Entries that aren't row numbers are skipped rather than failing the message: "3", "x", "7"
    // selects rows 3 and 7. A list with none left still goes on, as an empty selection.
    for (const samp::Value& item : list->list())
      if (const auto number = RowNumber(item)) rows.push_back(*number);
  }
  QMetaObject::invokeMethod(
      this, [this, rows = std::move(rows)] { emit peerSelected(rows); }, Qt::QueuedConnection);
  return {};
}

// --- the window's side ----------------------------------------------------------------------

void SampLink::Waiting() {
  // Only the first outstanding task starts the timer; later ones don't push back the moment at
  // which a silent hub is reported.
  if (waiting_++ == 0) patience_.start(options_.hubTimeout);
}

void SampLink::Done(const samp::SampOutcome& outcome) {
  // Each answer gives the remaining tasks a fresh timeout, so the timer measures silence since the
  // last answer. With three tasks waiting, the first answer leaves two and restarts it; the third
  // stops it.
  if (--waiting_ > 0)
    patience_.start(options_.hubTimeout);
  else
    patience_.stop();
  const QString message = QString::fromStdString(outcome.message);
  switch (outcome.status) {
    case samp::SampStatus::Ok:
      SetState(HubState::Connected, {});
      break;
    case samp::SampStatus::NoHub:
      SetState(HubState::NoHub, message);
      break;
    case samp::SampStatus::Timeout:
      SetState(HubState::NotAnswering, message);
      break;
    case samp::SampStatus::NotConnected:  // a broadcast with no hub: nothing new
      break;
    case samp::SampStatus::BadAnswer:
    case samp::SampStatus::HubFault:
    case samp::SampStatus::Failed:
      SetState(HubState::Failed, message);
      break;
  }
}

void SampLink::SetState(HubState state, QString message) {
  // Repeated outcomes, such as one success after another, don't signal again.
  if (state == state_ && message == message_) return;
  state_ = state;
  message_ = std::move(message);
  // Clients known through a lost or failing hub are dropped before the signal, so its slots don't
  // see a stale list.
  if (state_ != HubState::Connected && state_ != HubState::Unknown) clients_.clear();
  emit stateChanged();
}

void SampLink::ConnectIfRunning() {
  // An attempt already under way is enough; repeated calls don't pile up tasks.
  if (state_ == HubState::Connected || waiting_ > 0) return;
  Post([this] { return EnsureRegistered(); }, nullptr);
}

void SampLink::LookForClients() {
  if (waiting_ > 0) return;
  // Shared by both steps: the link's thread fills it and the window's thread reads it only after
  // the task has ended, so it needs no lock.
  auto found = std::make_shared<std::vector<samp::ClientInfo>>();
  Post(
      [this, found] {
        samp::SampOutcome outcome = EnsureRegistered();
        if (outcome.ok()) outcome = samp::TableSender(*client_).Receivers(*found);
        return outcome;
      },
      [this, found](const samp::SampOutcome& outcome) {
        if (outcome.ok()) KnowClients(std::move(*found));
      });
}

void SampLink::KnowClients(std::vector<samp::ClientInfo> clients) {
  clients_ = std::move(clients);
  emit clientsKnown(clients_);
}

// Writes the table to its file before returning, then queues the sending and returns the table's
// number, or 0 when the file could not be written. Later signals carry that number. An empty
// clientId sends to every client that takes tables.
int SampLink::SendTable(const std::function<WriteOutcome(const std::string& path)>& write,
                        const std::string& name, const std::string& clientId) {
  const int number = ++sent_;
  auto table = std::make_shared<samp::OutgoingTable>(
      samp::TableSender::NewTable("zarnak", name, samp::OutgoingTable::Reach::Served));
  const QString path = QString::fromStdString(table->path);
  WriteOutcome written;
  const bool ok = samp::TableSender::Write(*table, [&](const std::string& utf8Path) {
    written = write(ToSystemText(QString::fromStdString(utf8Path)));
    return written.status == WriteStatus::Written;
  });
  if (!ok) {
    SetState(HubState::Failed, QStringLiteral("The table could not be written to %1: %2")
                                   .arg(path, FromSystemText(written.reason)));
    return 0;
  }
  lastPath_ = path;
  const std::string tag = table->msgTag;
  // Entered before the task is posted, so that replies and the deadline find it. The deadline also
  // runs while the task waits its turn and the hub is being asked.
  OutTable& out = out_[tag];
  out.number = number;
  out.table = *table;
  out.deadline = std::make_unique<QTimer>();
  out.deadline->setSingleShot(true);
  connect(out.deadline.get(), &QTimer::timeout, this, [this, tag] { Settle(tag); });
  out.deadline->start(options_.loadTimeout);

  // What the hub said of the clients, for the window's thread once the call came back.
  struct Reach {
    std::vector<samp::ClientInfo> all;      // every client that takes tables
    std::vector<samp::ClientInfo> clients;  // those of them it is sent to
    std::vector<samp::TableReply> failed;
  };
  auto reach = std::make_shared<Reach>();
  Post(
      [this, table, reach, clientId] {
        samp::SampOutcome outcome = EnsureRegistered();
        if (!outcome.ok()) return outcome;
        samp::TableSender sender(*client_);
        outcome = sender.Receivers(reach->all);
        if (!outcome.ok()) return outcome;
        for (const samp::ClientInfo& c : reach->all)
          if (clientId.empty() || c.id == clientId) reach->clients.push_back(c);
        outcome = sender.Address(*table);
        if (!outcome.ok()) return outcome;
        // The table sent last from now on: a client may highlight a row of it before the hub
        // has told us whom it went to.
        std::string previousId, previousUrl;
        {
          const std::lock_guard lock(mutex_);
          previousId = std::exchange(tableId_, table->id);
          previousUrl = std::exchange(tableUrl_, table->url);
        }
        outcome = sender.SendToEach(*table, reach->clients, reach->failed);
        if (!outcome.ok()) {
          outcome.message = "the table could not be sent to " +
                            NameOf(reach->clients, reach->failed.front().client) + ": " +
                            outcome.message;
          // Nothing was sent, so row messages about the previous table must match again. Only
          // these tasks write the two fields, one after another, so no newer table's id can be
          // overwritten.
          const std::lock_guard lock(mutex_);
          tableId_ = std::move(previousId);
          tableUrl_ = std::move(previousUrl);
        }
        return outcome;
      },
      [this, tag, number, table, reach](const samp::SampOutcome& outcome) {
        const int receivers = outcome.ok() ? static_cast<int>(table->recipients.size()) : -1;
        if (outcome.ok()) KnowClients(reach->all);
        const auto it = out_.find(tag);
        if (it != out_.end()) {
          it->second.receivers = receivers;
          it->second.clients = reach->clients;
          if (outcome.ok()) {
            // The entry was copied before the task filled in the address and the recipients, so
            // they are brought over now; FailureLines and Withdraw work from that copy.
            it->second.table.url = table->url;
            it->second.table.recipients = table->recipients;
            it->second.failed = reach->failed;
          }
          // Replies may have come in before the number of receivers was known, so the test of
          // Replied is made here too. A failed send (-1) or one with 0 receivers settles at once,
          // and then tableSettled is emitted before tableSent.
          if (receivers < 0 || it->second.replied >= receivers) Settle(tag);
        }
        emit tableSent(number, receivers, QString::fromStdString(outcome.message));
      });
  return number;
}

std::string SampLink::tableId() const {
  const std::lock_guard lock(mutex_);
  return tableId_;
}

std::string SampLink::tableUrl() const {
  const std::lock_guard lock(mutex_);
  return tableUrl_;
}

void SampLink::Replied(const samp::ReceivedResponse& response) {
  const auto it = out_.find(response.msgTag);
  // A reply that comes after the table was settled, for instance past the deadline, is ignored.
  if (it == out_.end()) return;
  OutTable& table = it->second;
  ++table.replied;
  table.replies.push_back(response);
  if (table.receivers >= 0 && table.replied >= table.receivers) Settle(response.msgTag);
}

// Ends a send exactly once, whether through the last reply, the deadline or a failure: the entry
// is erased, so a second call finds nothing. tableId_ and tableUrl_ stay, so clients can still
// refer to the table's rows.
void SampLink::Settle(const std::string& msgTag) {
  const auto it = out_.find(msgTag);
  if (it == out_.end()) return;
  samp::TableSender::RemoveTemporaryFile(it->second.table);
  // Everything needed later is taken out before the erase, which destroys the entry and its timer.
  const int replied = it->second.replied, receivers = it->second.receivers;
  const QStringList failed = FailureLines(it->second, options_.loadTimeout);
  const int number = it->second.number;
  samp::OutgoingTable table = std::move(it->second.table);
  out_.erase(it);
  // The client keeps the replies for a wait that nobody makes here: they go, and so does the
  // table's place on the callback server.
  Post(
      [this, table = std::move(table)] {
        if (client_) samp::TableSender(*client_).Withdraw(table);
        // NotConnected is the one outcome that Done lets pass without touching the state, so this
        // tidying up is never shown as a change of the hub.
        return samp::SampOutcome{samp::SampStatus::NotConnected, {}};
      },
      nullptr);
  emit tableSettled(replied, receivers);
  if (!failed.isEmpty()) emit tableFailed(number, failed);
}

// Does nothing until a table has been sent. Row numbers are those of that table and travel as
// strings: rows 4 and 9 go out as the list "4", "9", but a highlight sends only "4", so it needs
// at least one row.
void SampLink::BroadcastRows(const std::vector<std::int64_t>& tableRows, bool highlight) {
  samp::Message message{highlight ? kHighlightRow : kSelectRowList, samp::Value::OfMap({})};
  {
    const std::lock_guard lock(mutex_);
    if (tableId_.empty()) return;
    message.params.set("table-id", tableId_);
    message.params.set("url", tableUrl_);
  }
  if (highlight) {
    message.params.set("row", std::to_string(tableRows.front()));
  } else {
    samp::Value::List rows;
    rows.reserve(tableRows.size());
    for (const std::int64_t row : tableRows) rows.emplace_back(std::to_string(row));
    message.params.set("row-list", samp::Value::OfList(std::move(rows)));
  }
  bool replaced;
  {
    const std::lock_guard lock(mutex_);
    // Only the newest selection is kept, so quick changes don't queue up behind a slow hub. One
    // that replaces an unsent selection shares its single Done and must not be counted again, or
    // waiting_ would never return to 0.
    replaced = selection_.has_value();
    selection_ = std::move(message);
  }
  if (!replaced) Waiting();
  wake_.notify_all();
}

}  // namespace zarnak

// The SAMP peer of the tests (tests/samp/samp_peer.py: astropy's hub with recording clients,
// or a hub that answers garbage or nothing) as a process the test talks to in JSON lines, while
// the Qt event loop runs for the window under test. The lines go through two files of the peer's
// folder (samp_peer.py --files), which a Windows test under Wine reaches as well as a Linux one:
// a Windows program cannot hold a Linux program's pipes.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "samp/file_url.h"
#include "tests/app/samp_peer_place.h"

namespace zarnak::testing {

class SampPeer {
 public:
  // `mode` and its arguments as samp_peer.py takes them ("hub", "--client", "recorder"), in the
  // folder `work` (which the peer fills).
  SampPeer(const std::string& work, const QStringList& arguments)
      : work_(QDir::fromNativeSeparators(QString::fromStdString(work))) {
    const std::optional<std::string> peerWork = PeerPathOf(work);
    if (!peerWork) return;
    QProcess process;
    process.setProgram(PeerPython());
    process.setArguments(QStringList{QStringLiteral(ZARNAK_SAMP_PEER)}
                         << arguments.front() << QString::fromStdString(*peerWork)
                         << arguments.mid(1) << QStringLiteral("--files"));
    // astropy's hub writes its lockfile where SAMP_HUB says, when it is set: the test's own
    // setting is for the window, not for the peer.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("SAMP_HUB"));
    process.setProcessEnvironment(environment);
    // Detached: it ends at "quit" (or its own time limit), which the destructor sends. Its log
    // is WORK/peer.log; it holds none of the test's own channels, so that the peer of a test
    // that crashed (and never said "quit") keeps no pipe of CTest's open while it lives on.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) return;
    started_ = true;
    ready_ = Wait([](const QJsonObject& e) { return e["event"] == "ready"; }, 30'000);
  }
  ~SampPeer() { Quit(); }
  SampPeer(const SampPeer&) = delete;
  SampPeer& operator=(const SampPeer&) = delete;

  bool ready() const { return ready_; }
  // The SAMP_HUB value that points at this peer's lockfile, as the test's programs name it.
  std::string hubVariable() const {
    return "std-lockurl:" + samp::FileUrlOfPath((work_ + QStringLiteral("/lockfile")).toStdString(),
                                                samp::kWindowsPaths);
  }

  void Send(const QJsonObject& command) {
    QFile commands(work_ + QStringLiteral("/commands"));
    if (!commands.open(QIODevice::Append)) {
      ADD_FAILURE() << "cannot write to " << commands.fileName().toStdString();
      return;
    }
    commands.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n");
  }
  // Stops the peer and waits (up to 10 s) until it says it stopped.
  void Quit() {
    if (!started_ || stopped_) return;
    Send(QJsonObject{{"cmd", "quit"}});
    stopped_ = Wait([](const QJsonObject& e) { return e["event"] == "stopped"; }, 10'000);
  }

  // Runs the event loop until an event that `match` takes has come (true), or for `ms` (false).
  // The events taken are kept; Take removes the first that matches.
  bool Wait(const std::function<bool(const QJsonObject&)>& match, int ms = 15'000) {
    return QTest::qWaitFor(
        [&] {
          ReadLines();
          for (const QJsonObject& e : events_)
            if (match(e)) return true;
          return false;
        },
        ms);
  }
  QJsonObject Take(const std::function<bool(const QJsonObject&)>& match, int ms = 15'000) {
    if (!Wait(match, ms)) return {};
    for (auto it = events_.begin(); it != events_.end(); ++it)
      if (match(*it)) {
        const QJsonObject found = *it;
        events_.erase(it);
        return found;
      }
    return {};
  }
  // The next message of `mtype` that the recording clients received.
  QJsonObject TakeMessage(const QString& mtype, int ms = 15'000) {
    return Take(
        [&](const QJsonObject& e) { return e["event"] == "message" && e["mtype"] == mtype; }, ms);
  }
  void Forget() {
    ReadLines();
    events_.clear();
  }
  // Every event kept, one a line, and what the peer wrote to its log, for a failure's message.
  std::string Events() {
    ReadLines();
    std::string text;
    for (const QJsonObject& e : events_)
      text += QJsonDocument(e).toJson(QJsonDocument::Compact).left(300).toStdString() + "\n";
    QFile log(work_ + QStringLiteral("/peer.log"));
    if (log.open(QIODevice::ReadOnly)) text += log.readAll().toStdString();
    return text;
  }

 private:
  // The whole lines the peer has added to its events since the last look.
  void ReadLines() {
    QFile events(work_ + QStringLiteral("/events"));
    if (!events.open(QIODevice::ReadOnly) || !events.seek(read_)) return;
    const QByteArray more = events.readAll();
    const qsizetype end = more.lastIndexOf('\n');
    if (end < 0) return;
    read_ += end + 1;
    for (const QByteArray& line : more.left(end).split('\n')) {
      const QJsonDocument document = QJsonDocument::fromJson(line);
      if (document.isObject()) events_.push_back(document.object());
    }
  }

  QString work_;
  qint64 read_ = 0;
  std::vector<QJsonObject> events_;
  bool started_ = false, ready_ = false, stopped_ = false;
};

}  // namespace zarnak::testing

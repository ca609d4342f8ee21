// The SAMP peer of the tests (tests/samp/samp_peer.py: astropy's hub with recording clients,
// or a hub that answers garbage or nothing) as a process the test talks to in JSON lines, while
// the Qt event loop runs for the window under test.
#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

namespace zarnak::testing {

class SampPeer {
 public:
  // `mode` and its arguments as samp_peer.py takes them ("hub", "--client", "recorder").
  SampPeer(const std::string& work, const QStringList& arguments) {
    process_.setProgram(QStringLiteral("/usr/bin/python3"));
    process_.setArguments(QStringList{QStringLiteral(ZARNAK_SAMP_PEER)}
                          << arguments.front() << QString::fromStdString(work) << arguments.mid(1));
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // astropy's hub writes its lockfile where SAMP_HUB says, when it is set: the test's own
    // setting is for the window, not for the peer.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("SAMP_HUB"));
    process_.setProcessEnvironment(environment);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { ReadLines(); });
    process_.start();
    ready_ = Wait([](const QJsonObject& e) { return e["event"] == "ready"; }, 30'000);
    if (ready_) {
      for (const QJsonObject& e : events_)
        if (e["event"] == "ready") hubVariable_ = e["samp_hub"].toString().toStdString();
    }
  }
  ~SampPeer() { Quit(); }

  bool ready() const { return ready_; }
  // The SAMP_HUB value that points at this peer's lockfile.
  const std::string& hubVariable() const { return hubVariable_; }

  void Send(const QJsonObject& command) {
    process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n");
  }
  void Quit() {
    if (process_.state() == QProcess::NotRunning) return;
    Send(QJsonObject{{"cmd", "quit"}});
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10'000)) process_.kill();
    process_.waitForFinished();
  }

  // Runs the event loop until an event that `match` takes has come (true), or for `ms` (false).
  // The events taken are kept; Take removes the first that matches.
  bool Wait(const std::function<bool(const QJsonObject&)>& match, int ms = 15'000) {
    return QTest::qWaitFor(
        [&] {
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
  void Forget() { events_.clear(); }
  // Every event kept, one a line, for a failure's message.
  std::string Events() const {
    std::string text;
    for (const QJsonObject& e : events_)
      text += QJsonDocument(e).toJson(QJsonDocument::Compact).left(300).toStdString() + "\n";
    return text;
  }

 private:
  void ReadLines() {
    while (process_.canReadLine()) {
      const QJsonDocument line = QJsonDocument::fromJson(process_.readLine());
      if (line.isObject()) events_.push_back(line.object());
    }
  }

  QProcess process_;
  std::vector<QJsonObject> events_;
  bool ready_ = false;
  std::string hubVariable_;
};

}  // namespace zarnak::testing

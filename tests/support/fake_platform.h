// A recording stand-in for the platform services: message boxes and the save dialog return at
// once with scripted answers, and everything asked of them is kept for the test to inspect.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/platform.h"

namespace zarnak::testing {

class FakePlatform : public Platform {
 public:
  struct Message {
    MessageIcon icon;
    QString text;
    QString title;
  };

  void ShowMessage(QWidget*, MessageIcon icon, const QString& text, const QString& title) override {
    messages.push_back({icon, text, title});
    if (onMessage) onMessage(messages.back());
  }

  std::optional<QString> GetSaveFileName(QWidget*, const SaveFileRequest& request) override {
    saveRequests.push_back(request);
    if (onSaveDialog) onSaveDialog(request);
    if (saveAnswers.empty()) return std::nullopt;  // as if cancelled
    const bool chosen = saveAnswers.front().has_value();
    const QString path = chosen ? *saveAnswers.front() : QString();
    saveAnswers.pop_front();
    if (!chosen) return std::nullopt;
    return path;
  }

  DriveList Drives() override { return drives; }
  void Beep() override { ++beeps; }
  void SetBusyPointer(bool busy) override {
    this->busy = busy;
    busyHistory.push_back(busy);
    if (onBusy) onBusy(busy);
  }

  std::vector<Message> messages;
  std::vector<SaveFileRequest> saveRequests;
  std::deque<std::optional<QString>> saveAnswers;  // std::nullopt answers Cancel
  DriveList drives;
  int beeps = 0;
  bool busy = false;
  std::vector<bool> busyHistory;

  // Called while a box or the dialog is "open", to look at the windows at that moment.
  std::function<void(const Message&)> onMessage;
  std::function<void(const SaveFileRequest&)> onSaveDialog;
  std::function<void(bool)> onBusy;
};

}  // namespace zarnak::testing

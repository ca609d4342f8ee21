// The platform services as Qt gives them: QMessageBox, QFileDialog in its save form, the
// system's drives, QApplication::beep and the application-wide override cursor. The save dialog
// never reads a file to show it, and does not start in a system folder such as /proc.
#pragma once

#include "platform/platform.h"

namespace zarnak {

class QtPlatform : public Platform {
 public:
  void ShowMessage(QWidget* parent, MessageIcon icon, const QString& text,
                   const QString& title) override;
  std::optional<QString> GetSaveFileName(QWidget* parent, const SaveFileRequest& request) override;
  DriveList Drives() override;
  void Beep() override;
  void SetBusyPointer(bool busy) override;

 private:
  bool busy_ = false;
};

}  // namespace zarnak

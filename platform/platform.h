// The platform services the windows use, behind one small interface: message boxes, the
// save-file dialog, the drive list, the beep and the program-wide busy pointer. The program
// uses QtPlatform; tests put a recording fake in its place so nothing blocks on a modal box.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace zarnak {

enum class MessageIcon {
  Stop,         // errors (QMessageBox::Critical)
  Exclamation,  // the farewell and the logo message (QMessageBox::Warning)
};

struct SaveFileRequest {
  QString title;             // "Create catalog..."
  QString filter;            // "*.txt"
  QString initialName;       // "*.txt", or the path chosen last
  QString defaultExtension;  // "txt", appended to a name typed without an extension
  // Further types after the first and default one, each "Name (*.ext ...)"; while one is
  // chosen, its first extension is appended to a name typed without one.
  QStringList moreFilters;
};

struct DriveList {
  QStringList entries;    // "c: [SYSTEM]" on Windows; "/media/cdrom  LABEL" or a folder elsewhere
  int initial = 0;        // the entry selected when the list is first shown
  bool editable = false;  // a folder may be typed (not on Windows)
};

class Platform {
 public:
  virtual ~Platform() = default;
  // A modal message box with one OK button.
  virtual void ShowMessage(QWidget* parent, MessageIcon icon, const QString& text,
                           const QString& title) = 0;
  // The save-file dialog; nothing when the user cancels. The path has the default extension
  // appended when the name was typed without one.
  virtual std::optional<QString> GetSaveFileName(QWidget* parent,
                                                 const SaveFileRequest& request) = 0;
  virtual DriveList Drives() = 0;
  virtual void Beep() = 0;
  // The hourglass over every window of the program, or back to the normal pointer.
  virtual void SetBusyPointer(bool busy) = 0;
};

}  // namespace zarnak

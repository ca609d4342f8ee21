// The catalogue drive dialog: a prompt, the list of the system's drives and "Ok!", which
// stores the chosen drive (or, off Windows, folder) as the catalogue root and hides the dialog.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <string>

#include "platform/controls.h"
#include "platform/fixed_dialog.h"
#include "platform/platform.h"

namespace zarnak {

// The catalogue root that the text of the drive list stands for.
//
// Windows style: the first two characters, the drive letter and its colon ("c: [SYSTEM]"
// gives "c:"); the zone files are then looked for in the root of that drive. A folder given
// whole (`typed`: the folder the program was started on) is kept whole, "\" and "/" both
// separators there; a drive's root "e:\" gives the drive "e:".
//
// POSIX style: a folder. An entry of the list is its mount point, followed by two blanks and
// the volume label where there is one ("/media/cdrom  USNO_SA1" gives "/media/cdrom"); a
// folder the user typed (`typed`) is taken whole, since a folder name may itself hold two
// blanks. Either way surrounding blanks are trimmed and trailing separators dropped ("/" stays
// "/"). The result is in the file system's own encoding of names.
std::string DriveSpecOf(const QString& text, bool windowsStyle, bool typed = false);

// The drive dialog; it and its controls carry the names of its table as object names. It writes
// `catalogRoot` on "Ok!", and reads it once, when it is made, to open on the place in force: so
// "Ok!" pressed on an untouched list keeps the catalogue where it is. A list that is not
// editable holds Windows drive entries; an editable one holds folders (POSIX). A folder that is
// not a drive of the list (the folder the program was started on) becomes an entry of its own,
// stored whole on "Ok!". Like every dialog of the program it has no
// default or cancel button: Enter and Escape do nothing, and closing it through its frame only
// hides it.
class DriveDialog : public FixedDialog {
  Q_OBJECT

 public:
  DriveDialog(std::string& catalogRoot, const DriveList& drives, QWidget* parent = nullptr);

  // Selects the entry that stands for `root`: the entry of its drive or mount point, or else
  // the folder itself, added to the list as an entry of its own when it is a folder of the
  // system. A root that is neither (a drive the system lacks) leaves the selection as it is.
  void SelectPlace(const std::string& root);

  CommandButton okButton;  // "Ok!"; first in the focus order; Enter on it presses it
  FlatComboBox driveList;  // the system's drives
  WordWrapLabel prompt;    // the prompt, broken between words

 public slots:
  // Stores the selected drive in the catalogue root and hides the dialog.
  void OkClicked();

 private:
  // The drop-down as wide as its longest entry, the whole text of the field as its tool tip.
  void FitDropDown();
  // The catalogue root that entry `index` stands for.
  std::string SpecOfEntry(int index) const;

  std::string& catalogRoot_;
  bool windowsStyle_;
};

}  // namespace zarnak

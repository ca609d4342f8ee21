// The drives the catalogue can be read from, as the drive dialog lists them.
#pragma once

#include "platform/platform.h"

namespace zarnak {

// On Windows: every drive of the system as the standard drive list shows it, a lower-case
// letter and a colon, then the volume label in brackets where there is one ("c: [SYSTEM]");
// empty removable and optical drives are listed too. The current drive is the initial entry.
//
// Elsewhere: the mount points of the mounted, ready volumes, each once, followed by two blanks
// and its label where it has one, then the current working directory, which is the initial
// entry (when the working directory is itself one of the mount points, that entry is the
// initial one and the directory is not listed twice). The list is editable there, so any
// folder holding a copy of the catalogue can be typed.
DriveList SystemDriveList();

}  // namespace zarnak

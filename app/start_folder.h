// The catalogue's place when the program is started without a FOLDER: on Linux and other
// POSIX systems the folder it starts in, when that folder holds the zone files (the drive
// dialog selects the working directory there too); on Windows the documented drive, always.
#pragma once

#include <QString>

namespace zarnak {

// The folder to take as the start folder, or "" to keep the documented start value.
QString StartFolderWithoutArgument();

// Whether `folder` holds at least one zone's pair of files (zone0000.cat and zone0000.acc).
bool HoldsZoneFiles(const QString& folder);

}  // namespace zarnak

// Where the window searches when it is started without a FOLDER in a folder that holds the zone
// files: that folder on Linux and other POSIX systems, the documented drive on Windows.
#pragma once

namespace zarnak::testing {

extern const bool kStartFolderWithZonesIsThePlace;

}  // namespace zarnak::testing

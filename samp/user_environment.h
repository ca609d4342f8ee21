// What the SAMP client reads of the user's session, which differs by system: the environment
// (SAMP_HUB), the home folder that holds the hub's lockfile, and the path conventions of the
// file:// URLs it sends.
#pragma once

#include <optional>
#include <string>

namespace zarnak::samp {

// The environment variable `name` (UTF-8), nothing when not set; wide-character on Windows.
std::optional<std::string> EnvironmentVariable(const char* name);
// The user's home folder (UTF-8), empty when the system does not say: $HOME, or on Windows
// %USERPROFILE%.
std::string HomeFolder();
// Whether paths are Windows paths ("C:\..."), for FileUrlOfPath and LockfileOfHubVariable.
extern const bool kWindowsPaths;

}  // namespace zarnak::samp

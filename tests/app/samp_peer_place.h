// Where the tests' SAMP peer (tests/samp/samp_peer.py, a Linux program) runs, seen from a test:
// the interpreter as the test starts it, and the test's folders as the peer names them. On Linux
// they are the same; a Windows test under Wine starts the Linux interpreter through Wine's Z:
// drive and asks Wine for the Linux path of its folders.
#pragma once

#include <QString>
#include <optional>
#include <string>

namespace zarnak::testing {

// The interpreter that has Debian's astropy, as this program starts it.
QString PeerPython();
// Whether the peer can run here: astropy's SAMP is installed, and (under Wine) the Linux
// paths of this program's folders are known.
bool PeerCanRun();
// The folder `local` (as this program names it) as the peer names it; nothing when unknown.
std::optional<std::string> PeerPathOf(const std::string& local);

}  // namespace zarnak::testing

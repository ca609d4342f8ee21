/*
 * Finds out whether astropy is usable by importing it in a child interpreter; folder names pass
 * through unchanged.
 */
#include <cstdlib>

#include "tests/app/samp_peer_place.h"

namespace zarnak::testing {

QString PeerPython() {
  return QStringLiteral("/usr/bin/python3");
}

bool PeerCanRun() {
  // A missing interpreter also makes the shell return nonzero, so it reads as false.
  return std::system("/usr/bin/python3 -c 'import astropy.samp' >/dev/null 2>&1") == 0;
}

std::optional<std::string> PeerPathOf(const std::string& local) {
  return local;
}

}  // namespace zarnak::testing

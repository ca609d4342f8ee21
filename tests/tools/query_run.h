// Runs zarnak-query as a separate process, as users run it.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/catalog_fixture.h"
#include "tests/support/system_reason.h"
#include "tests/support/temp_dir.h"

namespace zarnak::testing {

// The parts of `text` between separators (a line per part for '\n').
inline std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

struct QueryRun {
  int status = -1;
  std::string out, err;
};

// Runs the tool with the arguments and collects both streams. `environment` holds NAME=value
// settings for it, separated by blanks; on POSIX systems a command that starts the tool may
// follow them ("LC_ALL=C prlimit --fsize=2000"). Standard input reads the file `input`, or
// nothing when it is empty.
QueryRun Query(const TempDir& dir, const std::vector<std::string>& args,
               const std::string& environment = "LC_ALL=C", const std::string& input = {});

// The small catalogue most of the tool's tests read: three stars in zone 825 (-7.5 to 0 deg)
// and one in zone 900 (0 to +7.5 deg).
inline void WriteTwoZones(const TempDir& dir) {
  WriteZone(dir, 825,
            {Star(RaOfHours(5.5), SpdOfDec(-5.5)), Star(RaOfHours(5.6), SpdOfDec(-4.5), 300, 120),
             Star(RaOfHours(7), SpdOfDec(-5))});
  WriteZone(dir, 900, {Star(RaOfHours(5.55), SpdOfDec(1))});
}

// The exit status of a program run with std::system, from what std::system returns.
int ExitStatus(int raw);

}  // namespace zarnak::testing

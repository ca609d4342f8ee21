// Runs zarnak-query as a separate process, as users run it.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace zarnak::testing {

struct QueryRun {
  int status = -1;
  std::string out, err;
};

// Runs the tool with the arguments (each quoted for the shell) and collects both streams.
inline QueryRun Query(const TempDir& dir, const std::vector<std::string>& args,
                      const std::string& environment = "LC_ALL=C") {
  std::string command = environment + " " + ZARNAK_QUERY;
  for (const std::string& a : args) {
    std::string quoted = "'";
    for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " " + quoted + "'";
  }
  command += " 2>" + dir.File("stderr.txt") + " >" + dir.File("stdout.txt");
  QueryRun run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = dir.Read("stdout.txt");
  run.err = dir.Read("stderr.txt");
  return run;
}

}  // namespace zarnak::testing

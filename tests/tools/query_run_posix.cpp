/*
 * Builds one shell command from the settings, the tool's path and the quoted arguments, runs it
 * with std::system, and reads back the two files its redirections filled.
 */
#include <sys/wait.h>

#include <cstdlib>

#include "tests/tools/query_run.h"

namespace zarnak::testing {

QueryRun Query(const TempDir& dir, const std::vector<std::string>& args,
               const std::string& environment, const std::string& input) {
  std::string command = environment + " " + ZARNAK_QUERY;
  for (const std::string& a : args) {
    std::string quoted = "'";
    // A quote inside an argument closes the quoted text, adds an escaped quote and opens it again:
    // it's becomes 'it'\''s'.
    for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " " + quoted + "'";
  }
  command += " 2>" + dir.File("stderr.txt") + " >" + dir.File("stdout.txt");
  command += " <" + (input.empty() ? std::string("/dev/null") : input);
  QueryRun run;
  run.status = ExitStatus(std::system(command.c_str()));
  run.out = dir.Read("stdout.txt");
  run.err = dir.Read("stderr.txt");
  return run;
}

int ExitStatus(int raw) {
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace zarnak::testing

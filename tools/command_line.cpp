/*
 * Turns the system's arguments into owned strings and an argv-style pointer array.
 */
#include "tools/command_line.h"

namespace zarnak {

std::vector<std::string> SystemArguments(int argc, char** argv);

CommandLine::CommandLine(int argc, char** argv) : arguments_(SystemArguments(argc, argv)) {
  // Later changes to arguments_ could leave these pointers dangling.
  for (const std::string& a : arguments_) pointers_.push_back(a.c_str());
  pointers_.push_back(nullptr);
}

}  // namespace zarnak

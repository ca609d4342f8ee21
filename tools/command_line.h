// What the command-line programs take from the system, the same way on every system: the
// arguments as UTF-8 text, standard output and error as bytes (no line-end translation), and
// the decimal symbol of the user's regional settings.
#pragma once

#include <string>
#include <vector>

namespace zarnak {

class CommandLine {
 public:
  // On Windows the arguments come from the UTF-16 command line (argv has them in the ANSI
  // code page, which cannot hold every name), and standard output and error are switched to
  // binary; elsewhere argv is taken as it is.
  CommandLine(int argc, char** argv);

  int argc() const { return static_cast<int>(pointers_.size()) - 1; }
  const char* const* argv() const { return pointers_.data(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<const char*> pointers_;  // into arguments_, ended by a null
};

// The decimal symbol of the user's regional settings, as the system gives it (UTF-8).
std::string RegionalDecimalSymbol();

}  // namespace zarnak

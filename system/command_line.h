// What the programs take from the system, the same way on every system: the arguments as UTF-8
// text, standard output and error as bytes (no line-end translation) that reach the console
// the program was started from, and the decimal symbol of the user's regional settings.
#pragma once

#include <string>
#include <vector>

namespace zarnak {

class CommandLine {
 public:
  // On Windows the arguments come from the UTF-16 command line (argv has them in the ANSI
  // code page, which cannot hold every name), and standard output and error are switched to
  // binary. A windowed program has no console of its own: started from one, it writes to that
  // console whatever stream has not been redirected to a file or a pipe. Elsewhere argv and
  // the streams are taken as they are.
  CommandLine(int argc, char** argv);
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  int argc() const { return static_cast<int>(pointers_.size()) - 1; }
  const char* const* argv() const { return pointers_.data(); }

  // For a program that hands its arguments to Qt first: QApplication(QtArgc(), QtArgv()) gets
  // argv as main() had it and takes Qt's own options out of it (-style NAME, -platform NAME
  // ...); KeepWhatQtLeft() then takes the same ones out of this command line, whose other
  // arguments stay as the system's command line gives them.
  int& QtArgc() { return qtArgc_; }
  char** QtArgv() { return qtArgv_.data(); }
  void KeepWhatQtLeft();

  // A windowed program lets go of the console it was started from before it opens its
  // window, so that closing that console does not end the program.
  void LeaveConsole();

  // Whether what the program writes to standard error reaches anyone: on Windows a windowed
  // program started from Explorer or the Start menu has no console and no redirection, and its
  // errors go nowhere. Elsewhere the stream is where the program was started with it.
  bool ErrorsReachSomeone() const;

 private:
  void PointAtArguments();

  std::vector<std::string> arguments_;
  std::vector<const char*> pointers_;  // into arguments_, ended by a null
  std::vector<char*> mainArgv_;        // argv as main() had it
  int qtArgc_ = 0;
  std::vector<char*> qtArgv_;  // a copy of mainArgv_ (ended by a null) for Qt to take from
};

// The decimal symbol of the user's regional settings, as the system gives it (UTF-8).
std::string RegionalDecimalSymbol();

}  // namespace zarnak

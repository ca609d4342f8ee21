// The window program from its command line to its end, behind main(): the command line read
// from the system (system/command_line.h), Qt's own options handed to QApplication, the others
// checked, and the main window opened on the FOLDER given.
//
//   zarnak [FOLDER]   the window, with FOLDER (when given) as the catalogue's place
//   zarnak --help     the usage, and --version the version, without opening a window
#pragma once

#include <functional>

namespace zarnak {

class MainWindow;

// Runs the program with main()'s arguments: answers --help and --version, refuses a FOLDER
// that is not one (a message on standard error, a status other than 0), or shows the main
// window and returns what `run` returns for it: main() runs the event loop there, a test
// what it checks.
int RunZarnak(int argc, char** argv, const std::function<int(MainWindow&)>& run);

}  // namespace zarnak

// Zarnak: browses the USNO-SA1.0 star catalogue. The program is its main window (its command
// line in app/zarnak_run.h).
#include <QApplication>

#include "app/zarnak_run.h"

int main(int argc, char** argv) {
  return zarnak::RunZarnak(argc, argv, [](zarnak::MainWindow&) { return QApplication::exec(); });
}

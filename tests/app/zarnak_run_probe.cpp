// zarnak as users start it, with a run of its own in place of the event loop: it prints the
// catalogue root the window was given, the style Qt's options gave it and the number of rows
// one search lists from there (0 h to 24 h, -7 to +12 deg: zones 825 to 975, where the tests'
// fixture catalogue lies), a line each, and ends. The command-line tests start it with their
// FOLDER and Qt's options.
#include <QApplication>
#include <QStyle>
#include <cstdio>

#include "app/main_window.h"
#include "app/zarnak_run.h"

int main(int argc, char** argv) {
  return zarnak::RunZarnak(argc, argv, [](zarnak::MainWindow& window) {
    window.state().queryWindow = {0, 24, -7, 12, 25, -2};
    window.readButton.click();
    std::printf("%s\n%s\n%zu\n", window.state().catalogRoot.c_str(),
                QApplication::style()->name().toUtf8().constData(), window.rows().size());
    return 0;
  });
}

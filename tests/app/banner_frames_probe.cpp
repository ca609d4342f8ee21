// zarnak on a real display, driven as a user drives it, for tests/app/banner-frames, which
// grabs the screen over and over meanwhile: a whole-sky Read Catalog, then Create Catalog
// (the script names the file in the save dialog). Each step prints a line "STEP <ms since the
// epoch>" at once, so that the script can hold its frames against the clicks.
#include <QApplication>
#include <QDateTime>
#include <QTest>
#include <cstdio>

#include "app/main_window.h"
#include "app/zarnak_run.h"

namespace {

void Mark(const char* step) {
  std::printf("%s %lld\n", step, static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  return zarnak::RunZarnak(argc, argv, [](zarnak::MainWindow& window) {
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    QTest::qWait(2000);  // for the script's frames to start
    window.state().queryWindow = {0, 24, -90, 90, 25, -2};
    Mark("search-click");
    QTest::mouseClick(&window.readButton, Qt::LeftButton);
    Mark("search-end");
    std::printf("rows %zu\n", window.rows().size());
    QTest::qWait(1500);
    Mark("export-click");
    QTest::mouseClick(&window.exportButton, Qt::LeftButton);
    Mark("export-end");
    QTest::qWait(1500);
    Mark("end");
    return 0;
  });
}

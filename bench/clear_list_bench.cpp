// The same through the main window: "&Read Catalog" over the whole sky, then "C&lear list", with
// the list shown (offscreen), so that whatever the list model and its view keep is counted too.
//
//   clear_list_bench [CATALOG_DIR]     (bench/make-full-catalog writes the catalogue first)
#include <QApplication>
#include <cstdio>

#include "app/main_window.h"
#include "bench/clear_report.h"
#include "platform/qt_platform.h"

using namespace zarnak;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ProgramState state;
  QtPlatform platform;
  MainWindow form(state, platform, '.');
  // After the window's start-up, which sets the catalogue's place to its start value.
  state.catalogRoot = bench::CatalogFolder(argc, argv);
  state.queryWindow = {0, 24, -90, 90, 25, -2};
  form.show();
  QApplication::processEvents();

  bench::ClearReport report("main window: whole-sky Read Catalog, then Clear list",
                            "window shown, list empty");
  for (int run = 1; run <= 3; ++run) {
    form.ReadCatalogClicked();
    QApplication::processEvents();
    if (form.rows().empty()) {
      std::fprintf(stderr, "the search listed nothing\n");
      return 1;
    }
    report.Run(run, form.rows().size(), [&] {
      form.ClearListClicked();
      QApplication::processEvents();
    });
  }
  return 0;
}

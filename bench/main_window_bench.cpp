// The whole-sky search through the main window, offscreen, over the full-size sample
// catalogue: time to the last row listed with the counter final, against the plain search into
// a row store in the same run; time to scroll to the last row; the peak memory per listed row.
// Then, in a process of its own, the same list in a QListView for comparison.
//
//   main_window_bench [CATALOG_DIR]          (bench/make-full-catalog writes the catalogue first)
//   main_window_bench --listview [CATALOG_DIR]
#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main_window.h"
#include "bench/bench_support.h"
#include "catalog/search.h"
#include "tests/support/fake_platform.h"

using namespace zarnak;

namespace {

const QueryWindow kWholeSky{0, 24, -90, 90, 25, -2};
constexpr int kRuns = 3;

double Ms(double seconds) {
  return seconds * 1e3;
}
double Mb(long long bytes) {
  return static_cast<double>(bytes) / 1e6;
}

// The plain search of the catalogue code into a row store, no window.
double PlainSearch(const std::string& root, std::size_t& rowsListed) {
  RowStore rows;
  const double t = bench::Seconds();
  const SearchOutcome outcome = ReadCatalog(kWholeSky, root, AppendingTo(rows));
  const double elapsed = bench::Seconds() - t;
  if (!outcome.ok()) {
    std::fprintf(stderr, "search failed: %s\n", outcome.message.c_str());
    std::exit(1);
  }
  rowsListed = rows.size();
  return elapsed;
}

// Ends scrolling by the End key, and waits for the viewport to be painted at the new place.
double ScrollToLastRow(QAbstractScrollArea& view) {
  view.setFocus();
  const double t = bench::Seconds();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
  QApplication::sendEvent(&view, &press);
  view.viewport()->repaint();
  QApplication::processEvents();
  return bench::Seconds() - t;
}

int MainWindowBench(const std::string& root) {
  ProgramState state;
  testing::FakePlatform platform;
  MainWindow form(state, platform, '.');
  form.show();
  QApplication::processEvents();
  state.catalogRoot = root;
  state.queryWindow = kWholeSky;

  std::size_t plainRows = 0;
  PlainSearch(root, plainRows);  // the zone files into the page cache

  // The first search through the window also gives the memory: the rise of the resident peak
  // over what the process held before it.
  const long long before = bench::StatusBytes("VmRSS");
  double t = bench::Seconds();
  form.ReadCatalogClicked();
  double bestWindow = bench::Seconds() - t;
  const long long peak = bench::StatusBytes("VmHWM");
  const std::size_t rows = form.rows().size();
  const QString counter = form.counter.text();
  t = bench::Seconds();
  QApplication::processEvents();  // what is left for the event loop: the final paint
  const double settle = bench::Seconds() - t;

  const double scroll = ScrollToLastRow(form.starList);
  const int firstShown = form.starList.topRow();
  const int lastShown = firstShown + form.starList.visibleRows() - 1;
  t = bench::Seconds();
  form.starList.verticalScrollBar()->setValue(0);
  form.starList.viewport()->repaint();
  const double scrollTop = bench::Seconds() - t;

  t = bench::Seconds();
  form.ClearListClicked();
  const double clear = bench::Seconds() - t;
  const long long afterClear = bench::StatusBytes("VmRSS");

  double bestPlain = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    bestPlain = std::min(bestPlain, PlainSearch(root, plainRows));
    t = bench::Seconds();
    form.ReadCatalogClicked();
    bestWindow = std::min(bestWindow, bench::Seconds() - t);
    form.ClearListClicked();
  }
  if (!platform.messages.empty() || rows != plainRows) {
    std::fprintf(stderr, "the window's search went wrong: %zu rows, plain %zu\n", rows, plainRows);
    return 1;
  }

  std::printf("whole-sky search through the main window (offscreen): %zu rows, counter \"%s\"\n",
              rows, qPrintable(counter));
  std::printf("  to the last row and the counter final  %.3f s  (then %.1f ms of event loop)\n",
              bestWindow, Ms(settle));
  std::printf("  plain ReadCatalog into a row store     %.3f s\n", bestPlain);
  std::printf(
      "  ratio                                  %.3f x the plain search (goal: at most "
      "1.1)\n",
      bestWindow / bestPlain);
  std::printf(
      "  scroll to the last row (End)           %.2f ms, rows %d to %d on screen (goal: "
      "under 50 ms)\n",
      Ms(scroll), firstShown + 1, lastShown + 1);
  std::printf("  scroll back to the first row           %.2f ms\n", Ms(scrollTop));
  std::printf("  clear list                             %.2f ms, resident %.1f MB -> %.1f MB\n",
              Ms(clear), Mb(peak), Mb(afterClear));
  std::printf(
      "  memory                                 %.2f bytes per listed row beyond a base "
      "of %.1f MB (goal: at most 12.1)\n",
      static_cast<double>(peak - before) / static_cast<double>(rows), Mb(before));
  return 0;
}

// The same rows, announced once, in a QListView with uniform item sizes.
int ListViewBench(const std::string& root) {
  RowStore rows;
  StarListModel model(rows, '.');
  QListView view;
  view.setUniformItemSizes(true);
  view.resize(329, 226);
  view.setModel(&model);
  view.show();
  QApplication::processEvents();
  if (!ReadCatalog(kWholeSky, root, AppendingTo(rows)).ok()) return 1;
  const long long before = bench::StatusBytes("VmRSS");
  double t = bench::Seconds();
  model.AnnounceAppendedRows();
  QApplication::processEvents();  // the delayed layout of every row, then the paint
  view.viewport()->repaint();
  const double layout = bench::Seconds() - t;
  const long long peak = bench::StatusBytes("VmHWM");
  const double scroll = ScrollToLastRow(view);
  std::printf("the same %zu rows in a QListView (uniform item sizes), for comparison:\n",
              rows.size());
  std::printf("  insertion, layout and first paint      %.3f s\n", layout);
  std::printf("  scroll to the last row (End)           %.2f ms\n", Ms(scroll));
  std::printf("  memory of the view                     %.2f bytes per row beyond the rows\n",
              static_cast<double>(peak - before) / static_cast<double>(rows.size()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const bool listView = argc > 1 && std::strcmp(argv[1], "--listview") == 0;
  if (listView) {
    --argc;
    ++argv;
  }
  const std::string root = bench::CatalogFolder(argc, argv);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  if (listView) return ListViewBench(root);
  const int status = MainWindowBench(root);
  if (status != 0) return status;
  // The QListView figures in a process of their own, so that its memory is its own.
  std::fflush(stdout);
  const std::string self = QCoreApplication::applicationFilePath().toStdString();
  return std::system(("'" + self + "' --listview '" + root + "'").c_str()) == 0 ? 0 : 1;
}

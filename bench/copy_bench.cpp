// Copying rows of the result list, offscreen.
//
// First Ctrl+A then Ctrl+C on lists of 10 000 to 10 million rows (synthetic stars, no
// catalogue needed): the time to make the text, to put the rows on the clipboard, and for a
// program to fetch them as text, and the text's size.
//
// Then memory with a whole-sky list of the full-size sample catalogue, through the main
// window: the resident size (VmRSS) with the list, after Ctrl+A and Ctrl+C, while and after a
// program fetches the text (as bytes, as a paste on X11 asks for it; the peak, VmHWM, shows
// what the fetch held), and after Clear list.
//
//   copy_bench [CATALOG_DIR]    (bench/make-full-catalog writes the catalogue first; without
//                                it, the synthetic lists only)
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QMimeData>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/main_window.h"
#include "app/star_list_model.h"
#include "app/star_list_view.h"
#include "bench/bench_support.h"
#include "catalog/row_store.h"
#include "catalog/sample_catalog.h"
#include "platform/qt_platform.h"

using namespace zarnak;

namespace {

double Megabytes(long long bytes) {
  return static_cast<double>(bytes) / (1 << 20);
}

void PrintMemory(const char* when) {
  std::printf("  %-44s %9.1f MB resident, peak %9.1f MB\n", when,
              Megabytes(bench::StatusBytes("VmRSS")), Megabytes(bench::StatusBytes("VmHWM")));
}

int SyntheticLists() {
  std::printf("%12s %12s %12s %12s %12s\n", "rows", "text (s)", "Ctrl+C (s)", "fetch (s)",
              "text (MB)");
  for (const std::uint32_t count : {10'000u, 100'000u, 1'000'000u, 10'000'000u}) {
    RowStore rows;
    for (std::uint32_t i = 0; i < count; ++i)
      rows.Append(ZoneRecord{i * 13u % 129'600'000u, 32'400'000u + i % 1'000'000u,
                             MagnitudeWord(1, 42, 100 + i % 150, 90 + i % 160)});
    StarListModel model(rows, '.');
    StarListView view;
    view.setModel(&model);
    view.resize(329, 226);
    view.show();
    model.AnnounceAppendedRows();
    QApplication::processEvents();
    QTest::keySequence(&view, QKeySequence(QKeySequence::SelectAll));

    const double t0 = bench::Seconds();
    const QString text = view.selectedText();
    const double t1 = bench::Seconds();
    QTest::keySequence(&view, QKeySequence(QKeySequence::Copy));
    const double t2 = bench::Seconds();
    const qsizetype fetched = QApplication::clipboard()->text().size();
    const double t3 = bench::Seconds();
    if (fetched != text.size()) {
      std::fprintf(stderr, "the clipboard does not hold the copied rows\n");
      return 1;
    }
    std::printf("%12u %12.3f %12.3f %12.3f %12.1f\n", count, t1 - t0, t2 - t1, t3 - t2,
                static_cast<double>(text.size()) / 1e6);
    QApplication::clipboard()->clear();
  }
  return 0;
}

int WholeSkyCopy(const std::string& folder) {
  ProgramState state;
  QtPlatform platform;
  MainWindow form(state, platform, '.');
  state.catalogRoot = folder;
  state.queryWindow = {0, 24, -90, 90, 25, -2};
  form.show();
  QApplication::processEvents();
  // The peak from here on: the synthetic lists above are not counted.
  std::ofstream("/proc/self/clear_refs") << "5";
  std::printf("\nwhole-sky list: Ctrl+A, Ctrl+C, a program fetches the text, Clear list\n");
  PrintMemory("window shown, list empty");
  form.ReadCatalogClicked();
  QApplication::processEvents();
  if (form.rows().empty()) {
    std::fprintf(stderr, "the search listed nothing\n");
    return 1;
  }
  std::printf("  %zu rows listed\n", form.rows().size());
  PrintMemory("with the list");

  form.starList.setFocus();
  QTest::keySequence(&form.starList, QKeySequence(QKeySequence::SelectAll));
  double t0 = bench::Seconds();
  QTest::keySequence(&form.starList, QKeySequence(QKeySequence::Copy));
  std::printf("  Ctrl+C took %.3f s\n", bench::Seconds() - t0);
  PrintMemory("after Ctrl+C");

  t0 = bench::Seconds();
  {
    const QMimeData* offered = QApplication::clipboard()->mimeData();
    const QByteArray text =
        offered != nullptr ? offered->data(QStringLiteral("text/plain")) : QByteArray();
    std::printf("  fetching %.1f MB of text took %.3f s\n", Megabytes(text.size()),
                bench::Seconds() - t0);
    PrintMemory("while the program holds the fetched text");
  }
  PrintMemory("after the fetch");

  QTest::mouseClick(&form.clearButton, Qt::LeftButton);
  QApplication::processEvents();
  PrintMemory("after Clear list");
  const QMimeData* left = QApplication::clipboard()->mimeData();
  std::printf("  the clipboard then offers %s\n",
              left != nullptr && left->hasText() ? "the copied rows still" : "nothing");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (const int status = SyntheticLists(); status != 0) return status;
  const std::string folder = bench::CatalogFolder(argc, argv);
  if (!std::filesystem::exists(std::filesystem::path(folder) / "zone0000.cat")) {
    std::printf("\nno catalogue in %s: the whole-sky copy is left out\n", folder.c_str());
    return 0;
  }
  return WholeSkyCopy(folder);
}

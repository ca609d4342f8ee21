// Copying rows of the result list: Ctrl+A then Ctrl+C on lists of 10 000 to 10 million rows
// (synthetic stars, no catalogue needed), offscreen. Prints the time to make the text and to
// hand it to the clipboard, and the text's size.
//
//   copy_bench
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QTest>
#include <cstdio>

#include "app/star_list_model.h"
#include "app/star_list_view.h"
#include "bench/bench_support.h"
#include "catalog/row_store.h"
#include "tools/sample_catalog.h"

using namespace zarnak;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::printf("%12s %12s %12s %12s\n", "rows", "text (s)", "Ctrl+C (s)", "text (MB)");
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
    if (QApplication::clipboard()->text().size() != text.size()) {
      std::fprintf(stderr, "the clipboard does not hold the copied rows\n");
      return 1;
    }
    std::printf("%12u %12.3f %12.3f %12.1f\n", count, t1 - t0, t2 - t1,
                static_cast<double>(text.size()) / 1e6);
    QApplication::clipboard()->clear();
  }
  return 0;
}

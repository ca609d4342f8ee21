// Clear list gives the rows' memory back: the resident size of the process before a whole-sky
// search, after it, and after clearing the list, over the full-size sample catalogue. The search
// and clear run a few times over, so that memory kept back anywhere would show as growth.
//
//   clear_memory_bench [CATALOG_DIR]    (bench/make-full-catalog writes the catalogue first)
#include <cstdio>

#include "bench/clear_report.h"
#include "catalog/row_store.h"
#include "catalog/search.h"

using namespace zarnak;

int main(int argc, char** argv) {
  const std::string root = bench::CatalogFolder(argc, argv);
  const QueryWindow wholeSky{0, 24, -90, 90, 25, -2};

  RowStore rows;
  bench::ClearReport report("whole-sky search, then RowStore::Clear", "before any search");
  for (int run = 1; run <= 3; ++run) {
    const SearchOutcome outcome = ReadCatalog(wholeSky, root, AppendingTo(rows));
    if (!outcome.ok()) {
      std::fprintf(stderr, "search failed: %s\n", outcome.message.c_str());
      return 1;
    }
    report.Run(run, rows.size(), [&] { rows.Clear(); });
  }
  return 0;
}

#include "catalog/row_text.h"

#include <gtest/gtest.h>

#include <string>

#include "catalog/star_row.h"

namespace zarnak {
namespace {

// On any number of threads the text is every row's, in order, each with its line end; a write
// that fails stops the rest.
TEST(WriteRowText, EveryRowInOrderOnAnyNumberOfThreads) {
  for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3 * 16384 + 5}}) {
    RowStore rows;
    std::string expected;
    for (std::uint32_t i = 0; i < count; ++i) {
      const ZoneRecord r{i * 7919u, 32'400'000u + i, (i % 2 ? 0u - i : i) * 1001u};
      rows.Append(r);
      expected += FormatStarRow(DecodeZoneRecord(r), ',') + "\r\n";
    }
    for (unsigned workers : {0u, 1u, 5u}) {
      std::string text;
      ASSERT_TRUE(WriteRowText(rows, {.decimal = ',', .lineEnd = "\r\n", .workers = workers},
                               [&](const char* data, std::size_t size) {
                                 text.append(data, size);
                                 return true;
                               }));
      EXPECT_TRUE(text == expected) << count << " rows, " << workers << " workers";
      if (count > 0) {
        std::size_t calls = 0;
        EXPECT_FALSE(WriteRowText(rows, {.workers = workers}, [&](const char*, std::size_t) {
          ++calls;
          return false;
        }));
        EXPECT_EQ(calls, 1u);
      }
    }
  }
}

}  // namespace
}  // namespace zarnak

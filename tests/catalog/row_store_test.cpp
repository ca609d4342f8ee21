#include "catalog/row_store.h"

#include <gtest/gtest.h>

#include <vector>

namespace zarnak {
namespace {

TEST(RowStore, KeepsRowsInOrderAcrossBlocks) {
  RowStore store;
  const std::uint32_t n = RowStore::kBlockRows * 2 + 17;
  std::uint32_t next = 0;
  // Single rows and batches of changing sizes, crossing block edges at arbitrary places.
  for (std::uint32_t size = 1; next < n; size = size * 3 % 70'001 + 1) {
    if (size % 2 == 1) {
      store.Append(ZoneRecord{next, next + 1, next + 2});
      ++next;
      continue;
    }
    std::vector<ZoneRecord> batch;
    for (std::uint32_t i = 0; i < size && next < n; ++i, ++next)
      batch.push_back({next, next + 1, next + 2});
    store.Append(batch.data(), batch.size());
  }
  ASSERT_EQ(store.size(), n);
  for (std::uint32_t i = 0; i < n; ++i) {
    ASSERT_EQ(store[i].ra, i);
    ASSERT_EQ(store[i].mag, i + 2);
  }
  store.Clear();
  EXPECT_TRUE(store.empty());
  store.Append(ZoneRecord{5, 6, 7});
  EXPECT_EQ(store.size(), 1u);
  EXPECT_EQ(store[0].mag, 7u);
}

// Stores of any size taken over whole, each trimmed to its rows first, then rows appended one
// by one after them: every row is where it was appended, whatever the blocks.
TEST(RowStore, TakesOverOtherStoresBlocksInOrder) {
  RowStore list;
  std::uint32_t next = 0;
  for (std::size_t size : {0u, 1u, 5u, 0u, 1000u, 70'001u, 3u}) {
    RowStore part(size == 0 ? 1 : size);
    for (std::size_t i = 0; i < size; ++i, ++next) part.Append(ZoneRecord{next, 0, 0});
    part.ShrinkToFit();
    list.Append(std::move(part));
    EXPECT_TRUE(part.empty());
    ZoneRecord* space = list.AppendSpace(2);
    space[0] = {next++, 0, 0};
    list.Commit(1);
  }
  for (int i = 0; i < 5; ++i) list.Append(ZoneRecord{next++, 0, 0});
  ASSERT_EQ(list.size(), next);
  for (std::uint32_t i = 0; i < next; ++i) ASSERT_EQ(list[i].ra, i);
  std::size_t seen = 0;
  for (std::size_t b = 0; b < list.BlockCount(); ++b)
    for (const ZoneRecord& r : list.Block(b)) ASSERT_EQ(r.ra, seen++);
  EXPECT_EQ(seen, next);
  RowStore moved = std::move(list);
  EXPECT_EQ(moved.size(), next);
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace zarnak

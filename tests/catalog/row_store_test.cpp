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
    for (std::uint32_t i = 0; i < size && next < n; ++i, ++next) batch.push_back({next, next + 1, next + 2});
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

}  // namespace
}  // namespace zarnak

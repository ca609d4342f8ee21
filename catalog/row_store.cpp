#include "catalog/row_store.h"

#include <algorithm>
#include <cstdint>

#include "catalog/row_memory.h"

namespace zarnak {

namespace {

constexpr std::size_t kBlockBytes = RowStore::kBlockRows * sizeof(ZoneRecord);
static_assert(kBlockBytes % (std::size_t{2} << 20) == 0, "a block is a whole number of huge pages");

ZoneRecord* MapBlock() {
  return static_cast<ZoneRecord*>(MapRowMemory(kBlockBytes));
}
void UnmapBlock(ZoneRecord* block) {
  UnmapRowMemory(block, kBlockBytes);
}

}  // namespace

RowStore::~RowStore() {
  Clear();
}

void RowStore::AddBlock() {
  blocks_.reserve(blocks_.size() + 1);
  blocks_.push_back(MapBlock());
}

void RowStore::Append(const ZoneRecord* records, std::size_t n) {
  while (n > 0) {
    if (count_ % kBlockRows == 0 && count_ / kBlockRows == blocks_.size()) AddBlock();
    const std::size_t room = kBlockRows - count_ % kBlockRows;
    const std::size_t take = std::min(room, n);
    std::copy_n(records, take, blocks_[count_ / kBlockRows] + count_ % kBlockRows);
    count_ += take;
    records += take;
    n -= take;
  }
}

void RowStore::Clear() {
  for (ZoneRecord* block : blocks_) UnmapBlock(block);
  blocks_.clear();
  blocks_.shrink_to_fit();
  count_ = 0;
}

}  // namespace zarnak

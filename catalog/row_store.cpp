/*
 * Keeps a growing list of 12-byte records in mapped blocks and finds a row by its number. blocks_
 * and firstRows_ run in step, and count_ rises only after a block is pushed, since its old value
 * is that block's first row. A MappedBlock frees nothing by itself, so each mapping must belong to
 * one store, and taking blocks over means emptying the other store's lists. New rows go only into
 * the last block.
 */
#include "catalog/row_store.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "catalog/row_memory.h"

namespace zarnak {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;
static_assert(RowStore::kBlockRows * sizeof(ZoneRecord) % kHugePage == 0,
              "a full block is a whole number of huge pages");

ZoneRecord* MapBlock(std::size_t bytes) {
  return static_cast<ZoneRecord*>(MapRowMemory(bytes));
}
void UnmapBlock(ZoneRecord* block, std::size_t bytes) {
  UnmapRowMemory(block, bytes);
}
// Gives back the memory of a block from `keep` bytes on; false when the system keeps it.
bool TrimBlock(ZoneRecord* block, std::size_t bytes, std::size_t keep) {
  return TrimRowMemory(block, bytes, keep);
}

}  // namespace

RowStore::RowStore(RowStore&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      firstRows_(std::move(other.firstRows_)),
      count_(std::exchange(other.count_, 0)),
      blockRows_(other.blockRows_) {
  other.blocks_.clear();
  other.firstRows_.clear();
}

// The old blocks are unmapped before the lists are overwritten, which would lose their addresses.
// On self-assignment that would destroy the rows to be kept.
RowStore& RowStore::operator=(RowStore&& other) noexcept {
  if (this != &other) {
    Clear();
    blocks_ = std::move(other.blocks_);
    firstRows_ = std::move(other.firstRows_);
    count_ = std::exchange(other.count_, 0);
    other.blocks_.clear();
    other.firstRows_.clear();
  }
  return *this;
}

RowStore::~RowStore() {
  Clear();
}

// `row` must be below size(); an empty store has no last block.
const ZoneRecord& RowStore::operator[](std::size_t row) const {
  const std::size_t last = firstRows_.size() - 1;
  // Most lookups are near the end or in a list of blocks of kBlockRows rows.
  std::size_t i = row >= firstRows_[last] ? last : std::min(row / kBlockRows, last);
  // The division misses once shorter blocks come before: with blocks of 100, 50 and 70 rows, row
  // 120 is guessed in block 0, but the bisection over 0, 100, 150 gives block 1, offset 20. Of
  // blocks with the same first row it takes the last, passing over empty ones.
  if (firstRows_[i] > row || (i < last && firstRows_[i + 1] <= row))
    i = static_cast<std::size_t>(std::upper_bound(firstRows_.begin(), firstRows_.end(), row) -
                                 firstRows_.begin() - 1);
  return blocks_[i].rows[row - firstRows_[i]];
}

void RowStore::PushBlock(const MappedBlock& block) {
  blocks_.reserve(blocks_.size() + 1);
  firstRows_.reserve(firstRows_.size() + 1);
  blocks_.push_back(block);
  firstRows_.push_back(count_);
}

void RowStore::AddBlock(std::size_t rows) {
  // Room in the lists first, so that a failure leaves no block unaccounted for.
  blocks_.reserve(blocks_.size() + 1);
  firstRows_.reserve(firstRows_.size() + 1);
  // Rounded up to whole pages, whose tail then holds rows too: 1000 rows need 12 000 bytes, get 12
  // 288, and the capacity becomes 1024.
  const std::size_t bytes = (rows * sizeof(ZoneRecord) + kPage - 1) / kPage * kPage;
  PushBlock({MapBlock(bytes), 0, bytes / sizeof(ZoneRecord), bytes});
}

void RowStore::Append(const ZoneRecord* records, std::size_t n) {
  while (n > 0) {
    if (blocks_.empty() || blocks_.back().count == blocks_.back().capacity) AddBlock(blockRows_);
    MappedBlock& last = blocks_.back();
    const std::size_t take = std::min(last.capacity - last.count, n);
    std::copy_n(records, take, last.rows + last.count);
    last.count += take;
    count_ += take;
    records += take;
    n -= take;
  }
}

ZoneRecord* RowStore::AppendSpace(std::size_t n) {
  // The piece must not be split, so a last block with too little room stays partly filled, and a
  // request above blockRows_ gets a block of its own size.
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().count < n)
    AddBlock(std::max(blockRows_, n));
  return blocks_.back().rows + blocks_.back().count;
}

void RowStore::Append(RowStore&& other) {
  if (other.blocks_.empty()) return;
  // Both lists get their room before any block changes hands, so running out of memory here leaves
  // the rows of both stores as they were.
  blocks_.reserve(blocks_.size() + other.blocks_.size());
  firstRows_.reserve(firstRows_.size() + other.blocks_.size());
  // An empty last block here would sit between the rows; give it back first.
  if (!blocks_.empty() && blocks_.back().count == 0) {
    UnmapBlock(blocks_.back().rows, blocks_.back().bytes);
    blocks_.pop_back();
    firstRows_.pop_back();
  }
  for (const MappedBlock& block : other.blocks_) {
    PushBlock(block);
    count_ += block.count;
  }
  other.blocks_.clear();
  other.firstRows_.clear();
  other.count_ = 0;
}

void RowStore::ShrinkToFit() {
  if (blocks_.empty()) return;
  MappedBlock& last = blocks_.back();
  if (last.count == 0) {
    UnmapBlock(last.rows, last.bytes);
    blocks_.pop_back();
    firstRows_.pop_back();
    return;
  }
  const std::size_t keep = (last.count * sizeof(ZoneRecord) + kPage - 1) / kPage * kPage;
  // When the system keeps the tail, `bytes` stays as it was, so the later unmapping still covers
  // the whole block.
  if (keep < last.bytes && TrimBlock(last.rows, last.bytes, keep)) {
    last.bytes = keep;
    last.capacity = keep / sizeof(ZoneRecord);
  }
}

void RowStore::Clear() {
  for (const MappedBlock& block : blocks_) UnmapBlock(block.rows, block.bytes);
  blocks_.clear();
  blocks_.shrink_to_fit();
  firstRows_.clear();
  firstRows_.shrink_to_fit();
  count_ = 0;
}

}  // namespace zarnak

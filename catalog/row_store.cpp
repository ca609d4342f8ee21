#include "catalog/row_store.h"

#include <algorithm>
#include <cstdint>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace zarnak {

namespace {

constexpr std::size_t kBlockBytes = RowStore::kBlockRows * sizeof(ZoneRecord);
constexpr std::size_t kHugePage = std::size_t{2} << 20;
static_assert(kBlockBytes % kHugePage == 0, "a block is a whole number of huge pages");

// Blocks are mapped straight from the system, not from the heap, so that clearing a large list
// really returns its memory instead of leaving it in the allocator's free lists.
ZoneRecord* MapBlock() {
#ifdef _WIN32
  void* p = VirtualAlloc(nullptr, kBlockBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<ZoneRecord*>(p);
#else
  // Aligned to the size of a huge page and marked for huge pages where the system offers them:
  // a whole-sky list fills 650 MB, and taking it in 2 MiB pages instead of 4 KiB ones saves
  // most of the cost of the page faults.
  const std::size_t slack = kHugePage;
  void* p = mmap(nullptr, kBlockBytes + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                 -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  if (aligned > start) munmap(p, aligned - start);
  const std::uintptr_t end = aligned + kBlockBytes;
  if (start + kBlockBytes + slack > end)
    munmap(reinterpret_cast<void*>(end), start + kBlockBytes + slack - end);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), kBlockBytes, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<ZoneRecord*>(aligned);
#endif
}

void UnmapBlock(ZoneRecord* block) {
#ifdef _WIN32
  VirtualFree(block, 0, MEM_RELEASE);
#else
  munmap(block, kBlockBytes);
#endif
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

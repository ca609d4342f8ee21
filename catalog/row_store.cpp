#include "catalog/row_store.h"

#include <algorithm>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace zarnak {

namespace {

constexpr std::size_t kBlockBytes = RowStore::kBlockRows * sizeof(ZoneRecord);

// Blocks are mapped straight from the system, not from the heap, so that clearing a large list
// really returns its memory instead of leaving it in the allocator's free lists.
ZoneRecord* MapBlock() {
#ifdef _WIN32
  void* p = VirtualAlloc(nullptr, kBlockBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (p == nullptr) throw std::bad_alloc();
#else
  void* p = mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#endif
  return static_cast<ZoneRecord*>(p);
}

void UnmapBlock(ZoneRecord* block) {
#ifdef _WIN32
  VirtualFree(block, 0, MEM_RELEASE);
#else
  munmap(block, kBlockBytes);
#endif
}

}  // namespace

RowStore::~RowStore() { Clear(); }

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

#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "catalog/row_memory.h"

namespace zarnak {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

// Aligned to the size of a huge page and marked for huge pages where the system offers them:
// a whole-sky list fills 650 MB, and taking it in 2 MiB pages instead of 4 KiB ones saves most
// of the cost of the page faults. Less than a huge page is mapped as it is.
void* MapRowMemory(std::size_t bytes) {
  if (bytes < kHugePage) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
  }
  const std::size_t slack = kHugePage;
  void* p =
      mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  if (aligned > start) munmap(p, aligned - start);
  const std::uintptr_t end = aligned + bytes;
  if (start + bytes + slack > end)
    munmap(reinterpret_cast<void*>(end), start + bytes + slack - end);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

void UnmapRowMemory(void* memory, std::size_t bytes) {
  munmap(memory, bytes);
}

bool TrimRowMemory(void* memory, std::size_t bytes, std::size_t keep) {
  return munmap(static_cast<char*>(memory) + keep, bytes - keep) == 0;
}

}  // namespace zarnak

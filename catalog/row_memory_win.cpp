#include <windows.h>

#include <new>

#include "catalog/row_memory.h"

namespace zarnak {

void* MapRowMemory(std::size_t bytes) {
  void* p = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

bool TrimRowMemory(void* memory, std::size_t bytes, std::size_t keep) {
  // The address range stays reserved until the whole block is released.
  return VirtualFree(static_cast<char*>(memory) + keep, bytes - keep, MEM_DECOMMIT) != 0;
}

void UnmapRowMemory(void* memory, std::size_t) {
  VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace zarnak

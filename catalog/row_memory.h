// The memory of the row store's blocks, mapped straight from the system rather than taken from
// the heap, so that clearing a large list really returns its memory instead of leaving it in
// the allocator's free lists.
#pragma once

#include <cstddef>

namespace zarnak {

// `bytes` of zeroed, writable memory; throws std::bad_alloc when the system has none.
void* MapRowMemory(std::size_t bytes);
// Gives back memory from MapRowMemory with the same size.
void UnmapRowMemory(void* memory, std::size_t bytes);
// Gives back the part of memory from MapRowMemory (of `bytes`) from `keep` on, a multiple of
// 4096; the memory is then `keep` bytes long for UnmapRowMemory. False when the system keeps it.
bool TrimRowMemory(void* memory, std::size_t bytes, std::size_t keep);

}  // namespace zarnak

/*
 * Grows a block with realloc while it stays under 2 MiB and copies it into mapped memory from
 * there on, with mapped_ telling which of the two frees it. Each change of block sets data_, size_
 * and mapped_ together, because Free passes the length on when it unmaps.
 */
#include "python/array_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "catalog/row_memory.h"

namespace zarnak::python {

namespace {

// From this size on, an array's memory is mapped: a huge page.
constexpr std::size_t kMappedFrom = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

}  // namespace

ArrayMemory::ArrayMemory(ArrayMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

ArrayMemory& ArrayMemory::operator=(ArrayMemory&& other) noexcept {
  // Without this test a self-assignment would free the very block it is about to take.
  if (this != &other) {
    Clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

ArrayMemory::~ArrayMemory() {
  Clear();
}

void ArrayMemory::Clear() {
  if (data_ != nullptr) Free({data_, size_, mapped_});
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

void ArrayMemory::Reserve(std::size_t bytes, std::size_t kept) {
  if (bytes <= size_ && data_ != nullptr) return;
  // A mapped block stays mapped even for a small request, as realloc accepts only heap memory.
  if (bytes < kMappedFrom && !mapped_) {
    void* grown = std::realloc(data_, bytes > 0 ? bytes : 1);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    size_ = bytes;
    return;
  }
  char* mapped = static_cast<char*>(MapRowMemory(bytes));
  // The copy comes before Clear, which frees the old block; `kept` must not exceed that block's
  // size.
  if (kept > 0) std::memcpy(mapped, data_, kept);
  Clear();
  data_ = mapped;
  size_ = bytes;
  mapped_ = true;
}

void ArrayMemory::Trim(std::size_t bytes) {
  if (data_ == nullptr || bytes >= size_) return;
  if (!mapped_) {
    // A failed shrink leaves the old block valid, so it is kept at its old size.
    if (void* shrunk = std::realloc(data_, bytes > 0 ? bytes : 1)) {
      data_ = static_cast<char*>(shrunk);
      size_ = bytes;
    }
    return;
  }
  // Rounds up to whole pages: 5000 bytes keep 8192. For 0 bytes `keep` is 0 and the mapping is
  // left whole.
  const std::size_t keep = (bytes + kPage - 1) / kPage * kPage;
  if (keep > 0 && keep < size_ && TrimRowMemory(data_, size_, keep)) size_ = keep;
}

ArrayMemory::Taken ArrayMemory::Take() {
  if (data_ == nullptr) Reserve(1, 0);
  const Taken taken{data_, size_, mapped_};
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
  return taken;
}

void ArrayMemory::Free(const Taken& taken) {
  if (taken.mapped)
    UnmapRowMemory(taken.data, taken.bytes);
  else
    std::free(taken.data);
}

}  // namespace zarnak::python

// The memory of an array the search fills for numpy: from the heap while it is small, and
// mapped straight from the system in huge pages once it is large (catalog/row_memory.h, the row
// store's own memory), so that a whole-sky array of gigabytes costs a few thousand page faults
// rather than half a million. It is handed to numpy whole, with what frees it.
#pragma once

#include <cstddef>

namespace zarnak::python {

class ArrayMemory {
 public:
  ArrayMemory() = default;
  ArrayMemory(ArrayMemory&& other) noexcept;
  ArrayMemory& operator=(ArrayMemory&& other) noexcept;
  ArrayMemory(const ArrayMemory&) = delete;
  ArrayMemory& operator=(const ArrayMemory&) = delete;
  ~ArrayMemory();

  // At least `bytes` of room, keeping the first `kept` bytes (a move copies them). Throws
  // std::bad_alloc.
  void Reserve(std::size_t bytes, std::size_t kept);
  // Gives back the room past `bytes`, where the system takes it back (whole pages of mapped
  // memory).
  void Trim(std::size_t bytes);
  char* data() const { return data_; }
  std::size_t size() const { return size_; }

  // The memory, at least one byte, for Free; this is left empty.
  struct Taken {
    void* data;
    std::size_t bytes;
    bool mapped;
  };
  Taken Take();
  static void Free(const Taken& taken);

 private:
  void Clear();

  char* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
};

}  // namespace zarnak::python

// The text of many rows at once: each row's 54 characters and a line end, formatted on every
// core in pieces and handed on in the rows' order, for the command line's output and the export.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "catalog/row_store.h"

namespace zarnak {

struct RowTextOptions {
  char decimal = '.';
  std::string_view lineEnd = "\n";
  static constexpr unsigned kEveryCore = ~0u;
  // Threads formatting beside the calling one; by default one per usable core but the caller's.
  unsigned workers = kEveryCore;
  // A buffer to format into, one piece at a time on the calling thread, when memory for the
  // pieces of several threads cannot be had (nullptr: none).
  char* spare = nullptr;
  std::size_t spareBytes = 0;
};

// Formats every row of `rows` followed by the line end and hands the text to `write` in order,
// a piece of many rows at a time. Stops at the first `write` that returns false, and returns
// false then. Throws std::bad_alloc only when there is no memory for even one piece and no
// spare buffer.
bool WriteRowText(const RowStore& rows, const RowTextOptions& options,
                  const std::function<bool(const char*, std::size_t)>& write);
// The same for rows in one piece of memory.
bool WriteRowText(std::span<const ZoneRecord> rows, const RowTextOptions& options,
                  const std::function<bool(const char*, std::size_t)>& write);

}  // namespace zarnak

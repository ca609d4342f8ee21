// The rows of the result list, kept compactly: the 12-byte record of every listed star, in
// fixed blocks that never move once written. A row's text is made from its record when it is
// drawn or written out, so a whole-sky list of 55 million stars costs about 12 bytes a row.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "catalog/zone_files.h"

namespace zarnak {

class RowStore {
 public:
  static constexpr std::size_t kBlockRows = std::size_t{1} << 19;  // 6 MiB a block

  RowStore() = default;
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;
  ~RowStore();

  void Append(const ZoneRecord& record) {
    if (count_ % kBlockRows == 0 && count_ / kBlockRows == blocks_.size()) AddBlock();
    blocks_[count_ / kBlockRows][count_ % kBlockRows] = record;
    ++count_;
  }
  void Append(const ZoneRecord* records, std::size_t n);

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const ZoneRecord& operator[](std::size_t row) const {
    return blocks_[row / kBlockRows][row % kBlockRows];
  }

  // Removes every row and gives the blocks back to the system.
  void Clear();

 private:
  void AddBlock();

  std::vector<ZoneRecord*> blocks_;
  std::size_t count_ = 0;
};

}  // namespace zarnak

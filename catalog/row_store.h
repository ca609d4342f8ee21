// The rows of the result list, kept compactly: the 12-byte record of every listed star, in
// blocks that never move once written. A row's text is made from its record when it is drawn or
// written out, so a whole-sky list of 55 million stars costs about 12 bytes a row.
//
// A block is memory taken straight from the system. Rows appended one by one or in batches fill
// blocks of kBlockRows rows; a store can also take over another store's blocks whole, without
// copying a row (the search scans parts of the catalogue into stores of their own on several
// threads and hands them on in order), so blocks may hold fewer rows than that. Row i is found
// through the first row of each block.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "catalog/zone_files.h"

namespace zarnak {

class RowStore {
 public:
  static constexpr std::size_t kBlockRows = std::size_t{1} << 19;  // 6 MiB a block

  RowStore() = default;
  // A store whose new blocks hold `blockRows` rows: a part of the search that can list at most
  // so many takes no more memory than that.
  explicit RowStore(std::size_t blockRows) : blockRows_(blockRows > 0 ? blockRows : 1) {}
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;
  RowStore(RowStore&& other) noexcept;
  RowStore& operator=(RowStore&& other) noexcept;
  ~RowStore();

  void Append(const ZoneRecord& record) {
    if (blocks_.empty() || blocks_.back().count == blocks_.back().capacity) AddBlock(blockRows_);
    MappedBlock& last = blocks_.back();
    last.rows[last.count++] = record;
    ++count_;
  }
  void Append(const ZoneRecord* records, std::size_t n);
  // Room for `n` more rows at the end, in one piece: where they go. The rows written there join
  // the list with Commit (at most `n` of them), before anything else is appended.
  ZoneRecord* AppendSpace(std::size_t n);
  void Commit(std::size_t n) {
    blocks_.back().count += n;
    count_ += n;
  }
  // Takes over every block of `other`, in order, after the rows already here; `other` is left
  // empty. No row is copied.
  void Append(RowStore&& other);

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const ZoneRecord& operator[](std::size_t row) const;

  // The rows block by block, in order: for reading the whole list without a lookup per row.
  std::size_t BlockCount() const { return blocks_.size(); }
  std::span<const ZoneRecord> Block(std::size_t i) const {
    return {blocks_[i].rows, blocks_[i].count};
  }

  // Gives the unused end of the last block back to the system (a part of the search scanned
  // into this store and will list nothing more).
  void ShrinkToFit();

  // Removes every row and gives the blocks back to the system.
  void Clear();

 private:
  struct MappedBlock {
    ZoneRecord* rows;
    std::size_t count;     // rows written
    std::size_t capacity;  // rows that fit
    std::size_t bytes;     // the memory mapped for it
  };
  void AddBlock(std::size_t rows);
  void PushBlock(const MappedBlock& block);

  std::vector<MappedBlock> blocks_;
  std::vector<std::size_t> firstRows_;  // the row number of each block's first row
  std::size_t count_ = 0;
  std::size_t blockRows_ = kBlockRows;
};

}  // namespace zarnak

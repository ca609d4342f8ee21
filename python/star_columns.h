// The columns of listed stars as Python receives them: numpy's own memory, filled in place from
// the records, each value made once. Either one structured array (a row of every column after
// another, numpy's "record array") or one plain array per column, for an astropy Table.
//
//   id     S13  "ZZZZ-NNNNNNNN", the zone and the record number in its star file, from 1
//   ra     f8   degrees, RA field / 360 000 (the double nearest to it)
//   dec    f8   degrees, (SPD field - 32 400 000) / 360 000
//   bmag   f4   blue magnitude, NaN above 25.0 (unreliable)
//   rmag   f4   red magnitude, the same
//   gsc    ?    correlated with a Guide Star Catalog (or ACT) entry
//   field  i2   field (plate) number
//   q      i2   quality digit
//   dist   f8   arcminutes from the centre of a cone or from a target (cones and matches)
//
// The values are those of zarnak-query's FITS tables, bit for bit. The memory is an
// ArrayMemory per block (python/array_memory.h); the searches reserve what the index promises
// at once, so that a large listing is never moved, and Release hands the blocks, trimmed to the
// rows, to whoever frees them (numpy).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "catalog/listed_star.h"
#include "python/array_memory.h"

namespace zarnak::python {

struct Column {
  std::string_view name;
  std::string_view format;  // numpy's type string
  std::size_t bytes;
};

inline constexpr std::size_t kIdBytes = 13;
inline constexpr std::array<Column, 9> kColumns{{
    {"id", "S13", kIdBytes},
    {"ra", "f8", 8},
    {"dec", "f8", 8},
    {"bmag", "f4", 4},
    {"rmag", "f4", 4},
    {"gsc", "?", 1},
    {"field", "i2", 2},
    {"q", "i2", 2},
    {"dist", "f8", 8},
}};
inline constexpr std::size_t kColumnsWithoutDistance = kColumns.size() - 1;

enum class ColumnLayout {
  Structured,  // one block, a row of every column after another
  Separate,    // one block per column
};

class StarColumns {
 public:
  StarColumns(ColumnLayout layout, bool distance);
  ~StarColumns();
  StarColumns(const StarColumns&) = delete;
  StarColumns& operator=(const StarColumns&) = delete;

  ColumnLayout layout() const { return layout_; }
  bool distance() const { return columns_ == kColumns.size(); }
  // How many of kColumns there are (without dist, or with it).
  std::size_t columns() const { return columns_; }
  std::size_t rowBytes() const { return rowBytes_; }
  std::size_t size() const { return rows_; }
  std::size_t capacity() const { return capacity_; }

  // Room for at least `rows` rows; the blocks may move. Throws std::bad_alloc.
  void Reserve(std::size_t rows);
  // The stars, after the rows already here.
  void Append(std::span<const ListedStar> stars);
  // Writes `star` as row `row`, which must lie in the room reserved; the rows become part of the
  // columns with Resize. Safe on several threads at once for different rows.
  void Put(std::size_t row, const ListedStar& star) const;
  void Resize(std::size_t rows) { rows_ = rows; }

  // The blocks, trimmed to the rows: one for Structured, one per column for Separate, each
  // for ArrayMemory::Free; the columns are left empty.
  std::vector<ArrayMemory::Taken> Release();

 private:
  void Grow(std::size_t rows);
  std::size_t BlockRowBytes(std::size_t block) const;

  const ColumnLayout layout_;
  const std::size_t columns_;
  std::size_t rowBytes_ = 0;  // Structured: the bytes of a row
  std::size_t rows_ = 0;
  std::size_t capacity_ = 0;
  std::vector<ArrayMemory> blocks_;
  // Where each column's value of row 0 goes, and how far apart its rows are.
  std::array<char*, kColumns.size()> start_{};
  std::array<std::size_t, kColumns.size()> stride_{};
};

}  // namespace zarnak::python

/*
 * Writes every value as raw bytes at its column's start plus row times stride, so one Put serves
 * both layouts: whole rows in a single block, or a block per column. Grow sets those addresses and
 * must have made room for a row before it is put. Put changes no member, so threads may fill
 * different rows at once while nothing grows the blocks.
 */
#include "python/star_columns.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace zarnak::python {

namespace {

// A magnitude in tenths as the column holds it: NaN above 25.0.
constexpr float MagnitudeOrNaN(std::uint32_t tenths) {
  return tenths > 250 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(tenths / 10.0);
}
// Worked out at compile time, so Put only looks a magnitude up; an index must stay below 1000.
constexpr std::array<float, 1000> kMagnitudes = [] {
  std::array<float, 1000> values{};
  for (std::uint32_t tenths = 0; tenths < values.size(); ++tenths)
    values[tenths] = MagnitudeOrNaN(tenths);
  return values;
}();

// The two digits of i stand at 2 * i: 47 has its '4' at 94 and its '7' at 95.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Exactly `digits` (even) digits of `value`, ending at `end`, two at a time from the last.
inline void PutDigitPairs(char* end, std::uint32_t value, int digits) {
  // For 1234 and 8 digits this writes 34, 12, 00, 00 from the right, giving 00001234; higher
  // digits that do not fit are dropped.
  for (; digits > 0; digits -= 2, value /= 100) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * (value % 100)], 2);
  }
}

// "ZZZZ-NNNNNNNN": the last four digits of the zone and eight of the number, 13 bytes whatever
// they hold, as the binary formats of zarnak-query write it.
inline void PutId(char* p, const ListedStar& s) {
  PutDigitPairs(p + 4, s.zone % 10'000u, 4);
  p[4] = '-';
  PutDigitPairs(p + kIdBytes, s.number % 100'000'000u, 8);
}

template <typename T>
inline void PutValue(char* p, T value) {
  // Columns in a structured row follow one another without padding, so a number may start at an
  // address not aligned for its type; memcpy allows that.
  std::memcpy(p, &value, sizeof value);
}

}  // namespace

StarColumns::StarColumns(ColumnLayout layout, bool distance)
    : layout_(layout), columns_(distance ? kColumns.size() : kColumnsWithoutDistance) {
  for (std::size_t c = 0; c < columns_; ++c) rowBytes_ += kColumns[c].bytes;
  blocks_.resize(layout_ == ColumnLayout::Structured ? 1 : columns_);
}

StarColumns::~StarColumns() = default;

std::size_t StarColumns::BlockRowBytes(std::size_t block) const {
  return layout_ == ColumnLayout::Structured ? rowBytes_ : kColumns[block].bytes;
}

void StarColumns::Grow(std::size_t rows) {
  for (std::size_t b = 0; b < blocks_.size(); ++b)
    blocks_[b].Reserve(rows * BlockRowBytes(b), rows_ * BlockRowBytes(b));
  capacity_ = rows;
  // Starts are set anew because Reserve may have moved the blocks. The offsets add up column sizes
  // just as Types() in module.cpp does, and the two must agree.
  std::size_t offset = 0;
  for (std::size_t c = 0; c < columns_; ++c) {
    if (layout_ == ColumnLayout::Structured) {
      start_[c] = blocks_[0].data() + offset;
      stride_[c] = rowBytes_;
      offset += kColumns[c].bytes;
    } else {
      start_[c] = blocks_[c].data();
      stride_[c] = kColumns[c].bytes;
    }
  }
}

void StarColumns::Reserve(std::size_t rows) {
  if (rows > capacity_) Grow(rows);
}

void StarColumns::Append(std::span<const ListedStar> stars) {
  const std::size_t needed = rows_ + stars.size();
  // The first small batch gets 1024 rows; one star more than that makes it 1024 + 512 + 1024 =
  // 2560.
  if (needed > capacity_) Grow(std::max(needed, capacity_ + capacity_ / 2 + 1024));
  for (const ListedStar& star : stars) Put(rows_++, star);
}

void StarColumns::Put(std::size_t row, const ListedStar& s) const {
  const auto at = [&](std::size_t c) { return start_[c] + row * stride_[c]; };
  const std::uint32_t mag = s.record.mag;
  PutId(at(0), s);
  PutValue(at(1), s.record.ra / 360000.0);
  // Made a double before subtracting, so a value below kSpdOfEquator comes out negative.
  PutValue(at(2), (double(s.record.spd) - kSpdOfEquator) / 360000.0);
  PutValue(at(3), kMagnitudes[BlueTenths(mag)]);
  PutValue(at(4), kMagnitudes[RedTenths(mag)]);
  *at(5) = GscFlagOf(mag) ? 1 : 0;
  // The cast decides how many bytes are written, which must match the column's size in kColumns.
  PutValue(at(6), static_cast<std::int16_t>(FieldNumberOf(mag)));
  PutValue(at(7), static_cast<std::int16_t>(QualityOf(mag)));
  if (columns_ == kColumns.size()) PutValue(at(8), s.distanceArcmin);
}

std::vector<ArrayMemory::Taken> StarColumns::Release() {
  std::vector<ArrayMemory::Taken> taken;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    // Trimmed while the block is still held, as Take empties it.
    blocks_[b].Trim(rows_ * BlockRowBytes(b));
    taken.push_back(blocks_[b].Take());
  }
  rows_ = capacity_ = 0;
  start_.fill(nullptr);
  return taken;
}

}  // namespace zarnak::python

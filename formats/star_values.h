// The text of a star's values as the text formats write them, each made in place from the
// record's integers (digits from the last, no call, no copy), so that every format writes the
// same digits: the id, degrees with 8 decimals, magnitudes in tenths, whole numbers.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/listed_star.h"
#include "formats/binary_row.h"

namespace zarnak {

// Writes `value` in decimal with at least `digits` digits (leading zeros); returns the end.
inline char* PutUnsigned(char* out, std::uint64_t value, int digits = 1) {
  static constexpr std::array<std::uint64_t, 20> kPowers = [] {
    std::array<std::uint64_t, 20> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
    return powers;
  }();
  int count = digits;
  while (count < 20 && value >= kPowers[static_cast<std::size_t>(count)]) ++count;
  PutDigitsBefore(out + count, value, count);
  return out + count;
}

// units / 360 000 rounded to 8 decimals: units * 10^8 / 360 000 = units * 2500 / 9, never a tie.
// The eight decimals are made at once. RA is its field in units, dec its SPD field less
// kSpdOfEquator.
inline char* PutDegrees(char* out, std::int64_t units) {
  if (units < 0) *out++ = '-';
  const std::uint64_t rounded = (static_cast<std::uint64_t>(std::llabs(units)) * 2500 + 4) / 9;
  out = PutUnsigned(out, rounded / 100'000'000);
  *out++ = '.';
  PutEightDigits(out, static_cast<std::uint32_t>(rounded % 100'000'000));
  return out + 8;
}

// A magnitude of at most 99.9, in tenths: one or two digits, the point and the tenth.
inline char* PutTenths(char* out, std::uint32_t tenths) {
  const std::uint32_t whole = tenths / 10;
  if (whole >= 10) {
    std::memcpy(out, &kDigitPairs[2 * whole], 2);
    out += 2;
  } else {
    *out++ = static_cast<char>('0' + whole);
  }
  *out++ = '.';
  *out++ = static_cast<char>('0' + tenths % 10);
  return out;
}

// "ZZZZ-NNNNNNNN": the zone and the record number.
inline char* PutId(char* out, const ListedStar& star) {
  out = PutUnsigned(out, star.zone, 4);
  *out++ = '-';
  if (star.number >= 100'000'000) return PutUnsigned(out, star.number, 8);
  PutEightDigits(out, star.number);
  return out + 8;
}

// The id of a star, as the data formats write it.
inline std::string StarId(const ListedStar& star) {
  char text[24];
  return std::string(text, PutId(text, star));
}

}  // namespace zarnak

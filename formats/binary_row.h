// The values of a star as the binary formats hold them (VOTable BINARY2 and the FITS table),
// big-endian, written in place: the id as 13 bytes "ZZZZ-NNNNNNNN", ra and dec as doubles in
// degrees (the field / 360 000, the double nearest to it), the magnitudes as floats (NaN above
// 25.0), gsc as 'T' or 'F', field and q as 16-bit integers, dist as a double. The two formats
// differ only in how a row with no star shows its values (BinaryNulls) and in what comes
// before them (BINARY2's null flags, the target's name).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <type_traits>

#include "catalog/listed_star.h"
#include "catalog/zone_files.h"
#include "formats/table_options.h"

namespace zarnak {

// `bits` with its bytes in the other order: one instruction.
template <typename Bits>
inline Bits ByteSwapped(Bits bits) {
  if constexpr (sizeof(Bits) == 8)
    return __builtin_bswap64(bits);
  else if constexpr (sizeof(Bits) == 4)
    return __builtin_bswap32(bits);
  else
    return __builtin_bswap16(bits);
}

// Writes `value` big-endian at `p`; returns the end.
template <typename T>
inline char* PutBigEndian(char* p, T value) {
  using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t,
                                  std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint16_t>>;
  auto bits = std::bit_cast<Bits>(value);
  if constexpr (std::endian::native == std::endian::little) bits = ByteSwapped(bits);
  std::memcpy(p, &bits, sizeof bits);
  return p + sizeof(T);
}

// The digits of 00 to 99, two at a time.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes the eight digits of `value` (below 10^8, leading zeros) at `p`, all at once in one
// 64-bit word: the two halves of four digits, each lane divided by 100 and then by 10 with
// multiplications that are exact in that range, then the digits' characters.
inline void PutEightDigits(char* p, std::uint32_t value) {
  const std::uint64_t halves = (value / 10'000) | (std::uint64_t{value % 10'000} << 32);
  const std::uint64_t hundreds = ((halves * 10'486) >> 20) & 0x0000007F'0000007Full;
  const std::uint64_t pairs = ((halves - 100 * hundreds) << 16) | hundreds;
  std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F'000F000Full;
  tens |= (pairs - 10 * tens) << 8;
  tens += 0x30303030'30303030ull;  // '0' in every byte, the first digit in the lowest
  if constexpr (std::endian::native == std::endian::big) tens = ByteSwapped(tens);
  std::memcpy(p, &tens, 8);
}

// Writes exactly `digits` digits of `value` (below 10^digits) ending at `end`, two at a time
// from the last.
inline void PutDigitsBefore(char* end, std::uint64_t value, int digits) {
  for (; digits >= 2; digits -= 2, value /= 100) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * (value % 100)], 2);
  }
  if (digits == 1) end[-1] = static_cast<char>('0' + value);
}

// What a row with no star holds: the byte its id is filled with, its gsc byte and its field and
// q. Its numbers are NaN in both formats.
struct BinaryNulls {
  char idFill;
  char gsc;
  std::int16_t code;
};

// The bytes of the id: 13 for "ZZZZ-NNNNNNNN".
inline constexpr std::size_t kBinaryIdBytes = 13;

inline constexpr float MagnitudeOrNaN(std::uint32_t tenths) {
  return tenths > 250 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(tenths / 10.0);
}
// The bits of MagnitudeOrNaN for every magnitude a record holds, 0 to 999 tenths.
inline constexpr std::array<std::uint32_t, 1000> kMagnitudeBits = [] {
  std::array<std::uint32_t, 1000> bits{};
  for (std::uint32_t tenths = 0; tenths < bits.size(); ++tenths)
    bits[tenths] = std::bit_cast<std::uint32_t>(MagnitudeOrNaN(tenths));
  return bits;
}();

// The values of `s` in the star's columns of `columns`: [id,] ra, dec[, bmag, rmag, gsc, field,
// q][, dist], at `p`. With the id, a star number of 0 is a row with no star; without it (the
// window's list, whose rows do not know their place) every row is a star. Returns the end.
inline char* PutBinaryStar(char* p, const ListedStar& s, const Columns& columns,
                           const BinaryNulls& nulls) {
  const bool photometry = columns.photometry, distance = columns.distance;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
  if (columns.id && IsEmptyRow(s)) {
    std::memset(p, nulls.idFill, kBinaryIdBytes);
    p = PutBigEndian(p + kBinaryIdBytes, kNaN);
    p = PutBigEndian(p, kNaN);
    if (photometry) {
      p = PutBigEndian(p, kNaNf);
      p = PutBigEndian(p, kNaNf);
      *p++ = nulls.gsc;
      p = PutBigEndian(p, nulls.code);
      p = PutBigEndian(p, nulls.code);
    }
    return distance ? PutBigEndian(p, kNaN) : p;
  }
  if (columns.id) {
    // The last four digits of the zone and eight of the number: 13 bytes whatever they hold.
    PutDigitsBefore(p + 4, s.zone % 10'000u, 4);
    p[4] = '-';
    PutEightDigits(p + 5, s.number % 100'000'000u);
    p += kBinaryIdBytes;
  }
  p = PutBigEndian(p, s.record.ra / 360000.0);
  p = PutBigEndian(p, (double(s.record.spd) - kSpdOfEquator) / 360000.0);
  if (photometry) {
    const std::uint32_t mag = s.record.mag;
    p = PutBigEndian(p, kMagnitudeBits[BlueTenths(mag)]);
    p = PutBigEndian(p, kMagnitudeBits[RedTenths(mag)]);
    *p++ = GscFlagOf(mag) ? 'T' : 'F';
    p = PutBigEndian(p, static_cast<std::int16_t>(FieldNumberOf(mag)));
    p = PutBigEndian(p, static_cast<std::int16_t>(QualityOf(mag)));
  }
  return distance ? PutBigEndian(p, s.distanceArcmin) : p;
}

// The most bytes PutBinaryStar writes.
inline constexpr std::size_t kBinaryStarBytes = kBinaryIdBytes + 3 * 8 + 2 * 4 + 1 + 2 * 2;

// The rows of `stars`, each made by `put(p, star)` (which returns the row's end and writes at
// most `rowBytes`), appended to `out` a buffer of many rows at a time.
template <typename Put>
void AppendRows(std::string& out, std::span<const ListedStar> stars, std::size_t rowBytes,
                const Put& put) {
  constexpr std::size_t kBufferBytes = std::size_t{1} << 15;
  char local[kBufferBytes];
  std::unique_ptr<char[]> large;  // for rows longer than the buffer
  char* const buffer =
      rowBytes <= kBufferBytes ? local : (large = std::make_unique<char[]>(rowBytes)).get();
  const std::size_t room = std::max(rowBytes, kBufferBytes);
  char* p = buffer;
  for (const ListedStar& star : stars) {
    if (static_cast<std::size_t>(p - buffer) + rowBytes > room) {
      out.append(buffer, static_cast<std::size_t>(p - buffer));
      p = buffer;
    }
    p = put(p, star);
  }
  out.append(buffer, static_cast<std::size_t>(p - buffer));
}

}  // namespace zarnak

// The values of a star as the binary formats hold them (VOTable BINARY2 and the FITS table),
// big-endian, written in place: the id as 13 bytes "ZZZZ-NNNNNNNN", ra and dec as doubles in
// degrees (the field / 360 000, the double nearest to it), the magnitudes as floats (NaN above
// 25.0), gsc as 'T' or 'F', field and q as 16-bit integers, dist as a double. The two formats
// differ only in how a row with no star shows its values (BinaryNulls) and in what comes
// before them (BINARY2's null flags, the target's name).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>

#include "catalog/listed_star.h"
#include "catalog/zone_files.h"

namespace zarnak {

// Writes `value` big-endian at `p`; returns the end.
template <typename T>
inline char* PutBigEndian(char* p, T value) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  if constexpr (std::endian::native == std::endian::little) std::reverse(bytes, bytes + sizeof(T));
  std::memcpy(p, bytes, sizeof(T));
  return p + sizeof(T);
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

inline float MagnitudeOrNaN(std::uint32_t tenths) {
  return tenths > 250 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(tenths / 10.0);
}

// The id, ra and dec of `s`, then (unless `positionsOnly`) bmag, rmag, gsc, field and q, then
// (with `distance`) dist, at `p`; a star number of 0 is a row with no star. Returns the end.
inline char* PutBinaryStar(char* p, const ListedStar& s, bool positionsOnly, bool distance,
                           const BinaryNulls& nulls) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
  if (s.number == 0) {
    std::memset(p, nulls.idFill, kBinaryIdBytes);
    p = PutBigEndian(p + kBinaryIdBytes, kNaN);
    p = PutBigEndian(p, kNaN);
    if (!positionsOnly) {
      p = PutBigEndian(p, kNaNf);
      p = PutBigEndian(p, kNaNf);
      *p++ = nulls.gsc;
      p = PutBigEndian(p, nulls.code);
      p = PutBigEndian(p, nulls.code);
    }
    return distance ? PutBigEndian(p, kNaN) : p;
  }
  std::uint32_t zone = s.zone, number = s.number;
  for (int i = 3; i >= 0; --i, zone /= 10) p[i] = static_cast<char>('0' + zone % 10);
  p[4] = '-';
  for (int i = 12; i >= 5; --i, number /= 10) p[i] = static_cast<char>('0' + number % 10);
  p = PutBigEndian(p + kBinaryIdBytes, s.record.ra / 360000.0);
  p = PutBigEndian(p, (double(s.record.spd) - kSpdOfEquator) / 360000.0);
  if (!positionsOnly) {
    const std::uint32_t mag = s.record.mag;
    p = PutBigEndian(p, MagnitudeOrNaN(BlueTenths(mag)));
    p = PutBigEndian(p, MagnitudeOrNaN(RedTenths(mag)));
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

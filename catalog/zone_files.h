// The catalogue's zone files: zone numbers, index bins, file names, the index line and the
// 12-byte star record.
//
// The sky is cut into 24 bands of south polar distance (declination + 90 deg), each 7.5 deg wide.
// A zone is numbered by its lower bound in tenths of a degree: 0, 75, ..., 1725. Each zone has
//   zoneNNNN.cat  the stars, 12-byte big-endian records sorted by right ascension
//   zoneNNNN.acc  the index, 96 lines of 30 bytes, one per quarter hour of right ascension
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "system/system_paths.h"

namespace zarnak {

inline constexpr int kZoneStep = 75;  // tenths of a degree of south polar distance
inline constexpr int kFirstZone = 0;
inline constexpr int kLastZone = 1725;  // the zone that holds declination +90 deg
inline constexpr int kZoneCount = (kLastZone - kFirstZone) / kZoneStep + 1;  // 24
inline constexpr int kRaBins = 96;  // index lines, one per quarter hour of right ascension
inline constexpr std::size_t kAccLineSize = 30;
inline constexpr std::size_t kZoneRecordSize = 12;

// Declination (deg) to zone number: (dec + 90) / 7.5 truncated toward zero, times 75.
// -90 gives 0, +90 gives 1800 (no such zone; the search maps it to 1725 as an upper end).
// Values far outside the sky are clamped before the conversion so it is always defined.
int ZoneOfDeclination(double declination);

// Right ascension (h) to index bin: ra / 0.25 truncated toward zero. 24 h gives 96, which has
// no index line. Clamped like ZoneOfDeclination for values far outside 0..24 h.
int RaBinOf(double raHours);

// root + separator + "zone" + four-digit zone + extension (".cat" or ".acc").
std::string ZoneFilePath(std::string_view root, int zone, std::string_view extension,
                         char separator = kPathSeparator);

// Index line: the disc writes each line as "%5.2f%12d%12d" and a line end: the bin's start in
// hours, N, the number (counted from 1) of the bin's first star record, and the bin's count of
// records, each right-aligned in its field.
//
//   col  1    5 6          17 18         29 30
//        |hours|   first     |   count     |\n
//
// Each field is read whole: the hours must be the bin's own start as the disc writes it, and a
// number field is blanks, then digits up to the field's last character. Anything else in a field
// ("2000x", "2000.0)", "1e3", digits with blanks between them) is a damaged line.
inline constexpr std::size_t kAccHoursWidth = 5;
inline constexpr std::size_t kAccFirstOffset = 5;
inline constexpr std::size_t kAccCountOffset = 17;
inline constexpr std::size_t kAccNumberWidth = 12;
inline constexpr std::size_t kAccFieldsSize = kAccCountOffset + kAccNumberWidth;  // 29

// A number field read whole; nothing when it is not blanks then digits.
std::optional<std::uint64_t> ParseIndexNumber(std::string_view field);
// The hours field of line `bin` as the disc writes it (" 0.00" to "23.75").
std::string IndexHoursText(int bin);

// The fields of one index line, read whole.
struct IndexLine {
  std::uint64_t first = 0;  // the bin's first record, counted from 1
  std::uint64_t count = 0;  // records in the bin
};
// Nothing when the line is shorter than its three fields or one of them is not whole; `bin`
// names the hours the line must give.
std::optional<IndexLine> ParseIndexLine(std::string_view line, int bin);
// N alone, from characters 6 to 17 read whole (the rest of the line is not looked at).
std::optional<std::uint64_t> ParseFirstRecordField(std::string_view line);

// The three fields of one star record, as stored.
//
//   byte  0       4       8       12
//         | RA    | SPD   | MAG   |
//   RA   right ascension, equinox 2000.0, in 0.01 arcsec (24 h = 129 600 000)
//   SPD  south polar distance (dec + 90 deg), in 0.01 arcsec (180 deg = 64 800 000)
//   MAG  magnitude word, a signed decimal-coded number "SQFFFBBBRRR": its sign S marks a star
//        correlated with an entry of the Guide Star Catalog (A1.0, SA1.0) or of the ACT
//        catalogue (A2.0); the decimal digits of its absolute value are Q, the quality digit,
//        FFF, the field (plate) number, then BBB and RRR, the blue and the red magnitude in
//        tenths
// RA and SPD are 32-bit unsigned integers, MAG a 32-bit two's complement one, each stored most
// significant byte first. ZoneRecord keeps MAG's 32 bits as stored.
struct ZoneRecord {
  std::uint32_t ra;   // 0.01 arcsec
  std::uint32_t spd;  // 0.01 arcsec
  std::uint32_t mag;  // the magnitude word's bits, two's complement, see above
  bool operator==(const ZoneRecord&) const = default;
};
static_assert(sizeof(ZoneRecord) == kZoneRecordSize, "a listed record is kept in 12 bytes");

inline constexpr std::uint32_t kRaUnitsPerHour = 5'400'000;  // 15 * 360 000
inline constexpr std::uint32_t kSpdUnitsPerDegree = 360'000;
inline constexpr std::uint32_t kSpdOfEquator = 32'400'000;            // 90 deg
inline constexpr std::uint32_t kRaUnitsPerBin = kRaUnitsPerHour / 4;  // an index bin
// The first right ascension of index bin `bin`.
inline std::uint32_t BinStartRa(int bin) {
  return static_cast<std::uint32_t>(bin) * kRaUnitsPerBin;
}
// The faintest magnitude a record can hold (999 tenths); above 25.0 a magnitude is unreliable.
inline constexpr double kFaintestMagnitude = 99.9;

inline std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// The one place that knows the byte layout of a star record.
inline ZoneRecord ParseZoneRecord(const unsigned char* bytes) {
  return {BigEndian32(bytes), BigEndian32(bytes + 4), BigEndian32(bytes + 8)};
}

// The magnitude word's absolute value, whose digits are QFFFBBBRRR: the word itself below 2^31,
// minus the word (as the signed number it is) above. INT32_MIN gives 2 147 483 648.
inline std::uint32_t MagnitudeDigits(std::uint32_t mag) {
  const std::uint32_t sign = 0u - (mag >> 31);  // all ones for a negative word
  return (mag ^ sign) - sign;
}
// The flag: a negative word marks a star correlated with a GSC (A1.0, SA1.0) or ACT (A2.0) entry.
inline bool GscFlagOf(std::uint32_t mag) {
  return (mag >> 31) != 0;
}

// Blue and red magnitude in tenths (0 to 999), the quality digit and the field number, from the
// magnitude word's absolute value. The magnitudes come from one division by 1000, which the
// compiler shares when both are asked for.
inline std::uint32_t BlueTenths(std::uint32_t mag) {
  return MagnitudeDigits(mag) / 1000 % 1000;
}
inline std::uint32_t RedTenths(std::uint32_t mag) {
  return MagnitudeDigits(mag) % 1000;
}
inline std::uint32_t FieldNumberOf(std::uint32_t mag) {
  return MagnitudeDigits(mag) / 1'000'000 % 1000;
}
inline std::uint32_t QualityOf(std::uint32_t mag) {
  return MagnitudeDigits(mag) / 1'000'000'000;
}

// One decoded star. The four floating-point members are what the search compares; the three
// integer fields are kept so the row text can be made exactly. The flag, the quality digit and
// the field number are not part of the row; the data formats of the command line write them.
struct StarEntry {
  double raHours = 0;     // decimal hours
  double decDegrees = 0;  // decimal degrees, negative south
  double blueMag = 0;     // magnitudes, 0.0 to 99.9
  double redMag = 0;
  bool GscFlag = false;  // correlated with a GSC (A1.0, SA1.0) or ACT (A2.0) entry
  int Quality = 0;       // the quality digit Q, 0 to 2 (the word's tenth digit)
  int FieldNumber = 0;   // the field (plate) number FFF, 0 to 999
  ZoneRecord record{};
};

StarEntry DecodeZoneRecord(const ZoneRecord& record);

// The south polar distances a zone's records may hold: [low, low + span), the last zone's band
// closed at the north pole. A record outside its zone's band is damage.
struct ZoneBand {
  std::uint32_t low = 0, span = 0;
  bool Holds(std::uint32_t spd) const { return spd - low < span; }
};
ZoneBand ZoneBandOf(int zone);
// The zone whose band holds south polar distance `spd` (the north pole is in the last zone).
int ZoneOfSpd(std::uint32_t spd);
inline StarEntry DecodeZoneRecord(const unsigned char* bytes) {
  return DecodeZoneRecord(ParseZoneRecord(bytes));
}

}  // namespace zarnak

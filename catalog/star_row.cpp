#include "catalog/star_row.h"

#include <cstdint>
#include <cstring>

namespace zarnak {

namespace {

// Two digits with a leading zero. A value that cannot be shown in two digits only comes from a
// damaged record (hours or degrees of 100 or more); it reads "**" so the row keeps its columns.
char* TwoDigits(char* out, std::uint64_t value) {
  if (value > 99) {
    out[0] = out[1] = '*';
  } else {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
  }
  return out + 2;
}

char* Text(char* out, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return out + n;
}

// Hundredths as "SS.ss".
char* Seconds(char* out, std::uint64_t hundredths, char decimal) {
  out = TwoDigits(out, hundredths / 100);
  *out++ = decimal;
  return TwoDigits(out, hundredths % 100);
}

char* MagnitudeText(char* out, std::uint32_t tenths, char decimal) {
  if (tenths > 250) return Text(out, "  --,-  ");  // above 25.0: unreliable
  out = Text(out, "  ");
  out = TwoDigits(out, tenths / 10);
  *out++ = decimal;
  *out++ = static_cast<char>('0' + tenths % 10);
  return Text(out, "  ");
}

// The eight characters of every magnitude, 0 to 999 tenths, made once for the decimal symbol in
// use on each thread: a row's magnitudes are then two copies.
struct MagnitudeFields {
  char decimal = 0;
  char text[1000][8];
};

char* Magnitude(char* out, std::uint32_t tenths, char decimal) {
  thread_local MagnitudeFields fields;
  if (fields.decimal != decimal) {
    for (std::uint32_t t = 0; t < 1000; ++t) MagnitudeText(fields.text[t], t, decimal);
    fields.decimal = decimal;
  }
  std::memcpy(out, fields.text[tenths], 8);
  return out + 8;
}

}  // namespace

void FormatStarRowTo(char* out, const ZoneRecord& record, char decimal) {
  // Right ascension in 0.01 arcsec: 1 s of time is 1500 units, 1 min 90 000, 1 h 5 400 000.
  const std::uint32_t hours = record.ra / kRaUnitsPerHour;
  const std::uint32_t inHour = record.ra % kRaUnitsPerHour;
  const std::uint32_t minutes = inHour / 90'000;
  const std::uint32_t inMinute = inHour % 90'000;
  // Seconds in hundredths, rounded: inMinute / 15 is never exactly halfway.
  const std::uint32_t raHundredths = (inMinute + 7) / 15;
  out = TwoDigits(out, hours);
  out = Text(out, "h  ");
  out = TwoDigits(out, minutes);
  out = Text(out, "m  ");
  out = Seconds(out, raHundredths, decimal);
  out = Text(out, "s    ");

  // Declination from the distance to the equator, in 0.01 arcsec, with its sign.
  const bool south = record.spd < kSpdOfEquator;
  const std::uint64_t fromEquator =
      south ? kSpdOfEquator - record.spd : std::uint64_t{record.spd} - kSpdOfEquator;
  const std::uint64_t degrees = fromEquator / kSpdUnitsPerDegree;
  const std::uint64_t inDegree = fromEquator % kSpdUnitsPerDegree;
  *out++ = south ? '-' : '+';
  out = TwoDigits(out, degrees);
  out = Text(out, "g  ");
  out = TwoDigits(out, inDegree / 6000);
  out = Text(out, "m  ");
  out = Seconds(out, inDegree % 6000, decimal);
  out = Text(out, "s ");

  out = Magnitude(out, BlueTenths(record.mag), decimal);
  Magnitude(out, RedTenths(record.mag), decimal);
}

std::string FormatStarRow(const StarEntry& star, char decimal) {
  std::string row(kStarRowLength, ' ');
  FormatStarRowTo(row.data(), star.record, decimal);
  return row;
}

char RowDecimalSymbol(std::string_view symbol) {
  if (symbol.size() != 1) return '.';
  const auto c = static_cast<unsigned char>(symbol.front());
  return c > 0x20 && c < 0x7f ? symbol.front() : '.';
}

std::string CounterCaption(std::size_t rows) {
  return "Matching entries: " + std::to_string(rows);
}

}  // namespace zarnak

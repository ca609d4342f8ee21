#include "catalog/zone_files.h"

#include <cmath>
#include <cstdio>

namespace zarnak {

namespace {

// Truncate toward zero into an int, keeping far-out values (and NaN) in a range where the
// conversion is defined. Anything beyond +-1e6 is already far outside every zone and bin.
int TruncateClamped(double value) {
  if (!(value > -1e6)) return std::isnan(value) ? 0 : -1'000'000;
  if (value > 1e6) return 1'000'000;
  return static_cast<int>(value);
}

}  // namespace

int ZoneOfDeclination(double declination) {
  return TruncateClamped((declination + 90.0) / 7.5) * kZoneStep;
}

int RaBinOf(double raHours) {
  return TruncateClamped(raHours / 0.25);
}

std::string ZoneFilePath(std::string_view root, int zone, std::string_view extension,
                         char separator) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", zone);
  std::string path;
  path.reserve(root.size() + 10 + extension.size());
  path.append(root);
  path.push_back(separator);
  path.append("zone");
  path.append(digits);
  path.append(extension);
  return path;
}

std::optional<std::uint64_t> ParseFirstRecordField(std::string_view line) {
  if (line.size() <= kAccFieldOffset) return std::nullopt;
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const auto digit = [](char c) { return static_cast<std::uint64_t>(c - '0'); };
  std::uint64_t value = 0;  // at most twelve digits: fits
  // The higher digits of a number of eight digits or more, left of the narrow field.
  if (isDigit(line[kAccFieldOffset])) {
    std::size_t start = kAccFieldOffset;
    while (start > kAccWideFieldOffset && isDigit(line[start - 1])) --start;
    for (std::size_t i = start; i < kAccFieldOffset; ++i) value = value * 10 + digit(line[i]);
  }
  bool anyDigit = false;
  for (char c : line.substr(kAccFieldOffset, kAccFieldWidth)) {
    if (c == ' ') continue;
    if (!isDigit(c)) break;
    value = value * 10 + digit(c);
    anyDigit = true;
  }
  if (!anyDigit) return std::nullopt;
  return value;
}

StarEntry DecodeZoneRecord(const ZoneRecord& record) {
  StarEntry star;
  star.raHours = record.ra / 5'400'000.0;
  star.decDegrees = record.spd / 360'000.0 - 90.0;
  star.blueMag = BlueTenths(record.mag) / 10.0;
  star.redMag = RedTenths(record.mag) / 10.0;
  star.GscFlag = GscFlagOf(record.mag);
  star.Quality = static_cast<int>(QualityOf(record.mag));
  star.FieldNumber = static_cast<int>(FieldNumberOf(record.mag));
  star.record = record;
  return star;
}

}  // namespace zarnak
